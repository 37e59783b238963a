# usage: cmake -DRUNTIME=node|wasmedge|bun|deno|bun-native [-DINTERPRETER=node|bun|deno]
#              [-DRUNNER=wasi-run.cjs|wasmedge-run.sh] -DPROBE=wasi_probe.wasm -DWORK_DIR=...
#              -P check-wasi-run.cmake
# Runs a WASI runner (Node's, which Node, Bun and Deno run, or WasmEdge's)
# on a probe module (tests/wasi_probe.cpp) and fails unless it hands the
# module its arguments and no environment, passes its output and status
# through and adds nothing to standard error; and unless a module that
# cannot be loaded gives 127 with a message and a trap 134 (Node's runner
# says why, WasmEdge nothing), so that neither can pass for a verdict.
# With bun-native, it holds Bun's own WASI to what the download's README
# says of it instead: the arguments and status through, argv[0] the
# module's absolute path, the whole environment handed on, and a trap or a
# file it cannot load giving 1 and a message.  The process table checks the
# exact argument vector, through the same runner.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

get_filename_component(probe_name ${PROBE} NAME)
set(runner_name)
if(RUNNER)
  get_filename_component(runner_name ${RUNNER} NAME_WE)
endif()
# How each runtime starts the runner: "run" as the tables do, "user" as the
# README says; @module@ stands for the module the case names.  WasmEdge
# names argv[0] after the module's file, whatever -0 says, and a trap gives
# 134 and no word; Bun's engine names a trap otherwise than V8.
set(argv0 name)
set(user_argv0 ${PROBE})
set(trap_err "^${runner_name}: .*unreachable")
if(RUNTIME STREQUAL "wasmedge")
  set(run ${RUNNER})
  set(user ${RUNNER})
  set(argv0 ${probe_name})
  set(user_argv0 ${probe_name})
  set(trap_err "^$")
elseif(RUNTIME STREQUAL "node")
  set(run ${RUNNER})
  set(user ${INTERPRETER},${RUNNER})
elseif(RUNTIME STREQUAL "bun")
  set(run ${INTERPRETER},${RUNNER})
  set(user ${run})
  set(trap_err "^${runner_name}: .*Unreachable code should not be executed")
elseif(RUNTIME STREQUAL "deno")
  # Deno grants the runner the module to read, and no more.
  set(run ${INTERPRETER},run,--allow-read=@module@,${RUNNER})
  set(user ${run})
elseif(NOT RUNTIME STREQUAL "bun-native")
  message(FATAL_ERROR "unknown RUNTIME '${RUNTIME}'")
endif()

# name | command (run or user, then the runner's arguments) | status | the
# arguments the probe writes back ("-": output not checked, "": none) |
# standard error, a regex | "environment" if the module gets it.  Lists in
# a field are separated by ",".
if(RUNTIME STREQUAL "bun-native")
  # Bun takes a "--" right after the module for its own.
  file(COPY ${PROBE} DESTINATION ${WORK_DIR})
  set(cases
    "as a user runs it|${INTERPRETER},${PROBE},7,a b,c|7|${PROBE},7,a b,c|^$|environment"
    "a relative path|${INTERPRETER},${probe_name},3|3|${WORK_DIR}/${probe_name},3|^$|environment"
    "arguments like the runtime's options|${INTERPRETER},${PROBE},3,--dir,/,--smol,--help|3|${PROBE},3,--dir,/,--smol,--help|^$|environment"
    "a -- after the module|${INTERPRETER},${PROBE},--,3,--|3|${PROBE},3,--|^$|environment"
    "a status of 255|${INTERPRETER},${PROBE},255|255|${PROBE},255|^$|environment"
    "a trap|${INTERPRETER},${PROBE},trap|1|-|^RuntimeError: Unreachable code should not be executed|"
    "no such file|${INTERPRETER},${WORK_DIR}/missing.wasm|1||^error: |"
    "a directory|${INTERPRETER},${WORK_DIR}|1||^error: |")
else()
  set(cases
    "-0 ARGV0|run,-0,name,${PROBE},7,a b,c|7|${argv0},7,a b,c|^$|"
    "as a user runs it|user,${PROBE},2|2|${user_argv0},2|^$|"
    "arguments like the runtime's options|run,-0,name,${PROBE},3,--dir,/,--env,A=b|3|${argv0},3,--dir,/,--env,A=b|^$|"
    "a status of 255|run,-0,name,${PROBE},255|255|${argv0},255|^$|"
    "a trap|run,-0,name,${PROBE},trap|134|-|${trap_err}|"
    "no such file|run,${WORK_DIR}/missing.wasm|127||^${runner_name}: cannot load .*missing.wasm|"
    "a directory|run,${WORK_DIR}|127||^${runner_name}: cannot load |"
    "not a module|run,${RUNNER}|127||^${runner_name}: cannot load |"
    "no module|run,-0,name|127||^${runner_name}: usage: |")
endif()
if(RUNTIME STREQUAL "deno")
  # Deno writes its caches as it starts, and there dies of SIGXFSZ at a
  # file-size limit of 0, before the module runs: the table cannot make
  # that row under Deno.  The shell says so (dash, in words too).
  list(APPEND cases
    "a file-size limit of 0|sh,-c,ulimit -f 0 && \"$@\"\necho $? >&2,sh,${INTERPRETER},run,--allow-read=${PROBE},${RUNNER},${PROBE},0|0|-|^(File size limit exceeded\n)?153\n$|")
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
  list(GET command 0 how)
  if(how STREQUAL "run" OR how STREQUAL "user")
    list(POP_FRONT command)
    # The module: the first argument, or the third after -0 ARGV0.
    set(module)
    set(at 0)
    if(command MATCHES "^-0;")
      set(at 2)
    endif()
    list(LENGTH command length)
    if(at LESS length)
      list(GET command ${at} module)
    endif()
    string(REPLACE "," ";" start "${${how}}")
    if("${module}" STREQUAL "")
      list(FILTER start EXCLUDE REGEX "@module@")
    endif()
    string(REPLACE "@module@" "${module}" start "${start}")
    list(PREPEND command ${start})
  endif()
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
