# usage: cmake -DRUNTIME=<record> [-DINTERPRETER=<its program>] [-DRUNNER=<its runner>]
#              -DPROBE=wasi_probe.wasm -DWORK_DIR=... -P check-wasi-run.cmake
# Holds a WASI runtime, as its record (tests/wasi-runtimes) describes it, to
# what the download's README says of it, on a probe module
# (tests/wasi_probe.cpp).  Through one of the download's runners, it fails
# unless the runner hands the module its arguments and no environment,
# passes its output and status through and adds nothing to standard error;
# and unless a module that cannot be loaded gives 127 with a message and a
# trap 134, so that neither can pass for a verdict.  A runtime's own WASI,
# given the module itself (a record with no runner), is held to its record
# instead: the arguments and status through, argv[0] as the record says,
# the whole environment handed on where it says so, and a trap or a file
# it cannot load shown as it says.  Where the record says the runtime
# cannot give a module a file-size limit of 0, the runtime must die of
# SIGXFSZ there.  The process table checks the exact argument vector,
# through the same runtime.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/wasi-runtimes.cmake)
marker_check_wasi_runtime(${RUNTIME} r)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

get_filename_component(probe_name ${PROBE} NAME)
set(runner_name)
if(RUNNER)
  get_filename_component(runner_name ${RUNNER} NAME_WE)
endif()
# How the runtime starts the module: "run" as the tables do, "user" as the
# README says.
set(run ${r_command})
set(user ${r_user_command})
# What the module sees as argv[0], given "name" with -0, and as a user
# runs it.
string(REPLACE "@argv0@" name argv0 "${r_argv0}")
string(REPLACE "@argv0@" "${PROBE}" user_argv0 "${r_argv0}")
foreach(v argv0 user_argv0)
  string(REPLACE "@module_name@" "${probe_name}" ${v} "${${v}}")
  string(REPLACE "@module_path@" "${PROBE}" ${v} "${${v}}")
endforeach()
string(REPLACE "@runner_name@" "${runner_name}" trap_err "${r_trap_stderr}")
string(REPLACE "@runner_name@" "${runner_name}" load_err "${r_load_stderr}")
set(environment)
if(r_environment_passed)
  set(environment environment)
endif()

# name | command (run or user, then the arguments) | status | the
# arguments the probe writes back ("-": output not checked, "": none) |
# standard error, a regex | "environment" if the module gets it.  Lists in
# a field are separated by ",".
if(NOT RUNNER)
  # The runtime's own WASI, given the module itself ("program": the
  # runtime, then the words given); a relative path is made absolute where
  # argv[0] is the module's path.
  file(COPY ${PROBE} DESTINATION ${WORK_DIR})
  string(REPLACE "${PROBE}" "${WORK_DIR}/${probe_name}" relative_argv0 "${user_argv0}")
  set(cases
    "as a user runs it|program,${PROBE},7,a b,c|7|${user_argv0},7,a b,c|^$|${environment}"
    "a relative path|program,${probe_name},3|3|${relative_argv0},3|^$|${environment}"
    "arguments like the runtime's options|program,${PROBE},3,--dir,/,--smol,--help|3|${user_argv0},3,--dir,/,--smol,--help|^$|${environment}"
    "a status of 255|program,${PROBE},255|255|${user_argv0},255|^$|${environment}"
    "a trap|program,${PROBE},trap|${r_trap_status}|-|${trap_err}|"
    "no such file|program,${WORK_DIR}/missing.wasm|${r_load_status}||${load_err}|"
    "a directory|program,${WORK_DIR}|${r_load_status}||${load_err}|")
  if("--" IN_LIST r_command)
    # The command's own "--" after the module: one more is the module's.
    list(APPEND cases "a -- after the module|program,${PROBE},--,3,--|3|${user_argv0},3,--|^$|${environment}")
  endif()
else()
  set(cases
    "-0 ARGV0|run,-0,name,${PROBE},7,a b,c|7|${argv0},7,a b,c|^$|"
    "as a user runs it|user,${PROBE},2|2|${user_argv0},2|^$|"
    "arguments like the runtime's options|run,-0,name,${PROBE},3,--dir,/,--env,A=b|3|${argv0},3,--dir,/,--env,A=b|^$|"
    "a status of 255|run,-0,name,${PROBE},255|255|${argv0},255|^$|"
    "a trap|run,-0,name,${PROBE},trap|${r_trap_status}|-|${trap_err}|"
    "no such file|run,${WORK_DIR}/missing.wasm|${r_load_status}||${load_err}.*missing.wasm|"
    "a directory|run,${WORK_DIR}|${r_load_status}||${load_err}|"
    "not a module|run,${RUNNER}|${r_load_status}||${load_err}|"
    "no module|run,-0,name|127||^${runner_name}: usage: |")
endif()
if(r_cannot_size_limit)
  # The table cannot make that row under this runtime: the runtime itself
  # dies of SIGXFSZ, before the module runs.  The shell says so (dash, in
  # words too).
  list(APPEND cases
    "a file-size limit of 0|sh,-c,ulimit -f 0 && \"$@\"\necho $? >&2,sh,user,${PROBE},0|0|-|^(File size limit exceeded\n)?153\n$|")
endif()
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 command)
  list(GET case 2 want_status)
  list(GET case 3 want_args)
  list(GET case 4 want_err)
  list(GET case 5 environment)
  string(REPLACE "," ";" command "${command}")
  # Words before "run", "user" or "program" start it (a shell).
  set(before)
  list(FIND command run at_run)
  list(FIND command user at_user)
  list(FIND command program at_program)
  set(how)
  foreach(at ${at_run} ${at_user} ${at_program})
    if(NOT at EQUAL -1)
      list(SUBLIST command 0 ${at} before)
      list(GET command ${at} how)
      math(EXPR at "${at} + 1")
      list(SUBLIST command ${at} -1 command)
      break()
    endif()
  endforeach()
  if(how STREQUAL "program")
    list(PREPEND command ${INTERPRETER})
  elseif(how)
    # The rest is [-0 ARGV0] MODULE ARG..., put where the command says.
    set(argv0_given)
    if(command MATCHES "^-0;")
      list(GET command 1 argv0_given)
      list(REMOVE_AT command 0 1)
    endif()
    set(module)
    if(command)
      list(POP_FRONT command module)
    endif()
    set(args ${command})
    set(command)
    set(skip OFF)
    foreach(word IN LISTS ${how})
      if(skip)
        set(skip OFF)
      elseif(word STREQUAL "-0" AND "${argv0_given}" STREQUAL "")
        set(skip ON)  # and @argv0@ after it
      elseif(word STREQUAL "@args@")
        list(APPEND command ${args})
      elseif(NOT (word MATCHES "@module@" AND "${module}" STREQUAL ""))
        string(REPLACE "@program@" "${INTERPRETER}" word "${word}")
        string(REPLACE "@runner@" "${RUNNER}" word "${word}")
        string(REPLACE "@module@" "${module}" word "${word}")
        string(REPLACE "@argv0@" "${argv0_given}" word "${word}")
        list(APPEND command "${word}")
      endif()
    endforeach()
  endif()
  list(PREPEND command ${before})
  # Each argument ended by a NUL, then a newline, then the environment the
  # module saw: none, or one that holds the variable set here.
  set(want_out "")
  if(want_args STREQUAL "-")
    set(want_out "-")
  elseif(want_args)
    string(REPLACE "," ";" want_args "${want_args}")
    foreach(arg IN LISTS want_args)
      string(HEX "${arg}" hex)
      string(APPEND want_out "${hex}00")
    endforeach()
    string(APPEND want_out 0a)
  endif()
  # An environment to keep from the module.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MARKER_CHECK_SEEN=yes ${command} WORKING_DIRECTORY ${WORK_DIR}
                  OUTPUT_FILE ${WORK_DIR}/out ERROR_VARIABLE err RESULT_VARIABLE status)
  file(READ ${WORK_DIR}/out out HEX)
  set(out_ok TRUE)
  if(environment)
    string(HEX "MARKER_CHECK_SEEN=yes" seen)
    string(FIND "${out}" "${want_out}" at)
    if(NOT at EQUAL 0 OR NOT out MATCHES "(^|00)${seen}00")
      set(out_ok FALSE)
      string(APPEND want_out " then an environment that holds ${seen}00")
    endif()
  elseif(NOT want_out STREQUAL "-" AND NOT out STREQUAL want_out)
    set(out_ok FALSE)
  endif()
  if(NOT status STREQUAL want_status OR NOT err MATCHES "${want_err}" OR NOT out_ok)
    string(APPEND failed "${name}: status ${status}, want ${want_status}\n"
           "output (hex): ${out}\nwant:         ${want_out}\nerrors: ${err}\nwant:   ${want_err}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
