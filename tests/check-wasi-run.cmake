# usage: cmake [-DNODE=node] -DRUNNER=wasi-run.cjs|wasmedge-run.sh -DPROBE=wasi_probe.wasm -DWORK_DIR=...
#              -P check-wasi-run.cmake
# Runs a WASI runner (Node's or WasmEdge's) on a probe module
# (tests/wasi_probe.cpp) and fails unless it hands the module its arguments
# and no environment, passes its output and status through and adds
# nothing to standard error; and unless a module that cannot be loaded
# gives 127 with a message and a trap 134 (Node's runner says why, WasmEdge
# nothing), so that neither can pass for a verdict.  The process table
# checks the exact argument vector, through the same runner.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

get_filename_component(runner_name ${RUNNER} NAME_WE)
get_filename_component(probe_name ${PROBE} NAME)
if(runner_name STREQUAL "wasmedge-run")
  # WasmEdge names argv[0] after the module's file, whatever -0 says; a
  # user starts the launcher itself; a trap gives 134 and no word.
  set(argv0 ${probe_name})
  set(user_runs ${RUNNER})
  set(user_argv0 ${probe_name})
  set(trap_err "^$")
else()
  set(argv0 name)
  set(user_runs ${NODE},${RUNNER})
  set(user_argv0 ${PROBE})
  set(trap_err "^${runner_name}: .*unreachable")
endif()

# name | command | status | the arguments the probe writes back ("-": output
# not checked, "": none) | standard error, a regex.  Lists in a field are
# separated by ",".
set(cases
  "-0 ARGV0|${RUNNER},-0,name,${PROBE},7,a b,c|7|${argv0},7,a b,c|^$"
  "as a user runs it|${user_runs},${PROBE},2|2|${user_argv0},2|^$"
  "arguments like the runtime's options|${RUNNER},-0,name,${PROBE},3,--dir,/,--env,A=b|3|${argv0},3,--dir,/,--env,A=b|^$"
  "a status of 255|${RUNNER},-0,name,${PROBE},255|255|${argv0},255|^$"
  "a trap|${RUNNER},-0,name,${PROBE},trap|134|-|${trap_err}"
  "no such file|${RUNNER},${WORK_DIR}/missing.wasm|127||^${runner_name}: cannot load .*missing.wasm"
  "a directory|${RUNNER},${WORK_DIR}|127||^${runner_name}: cannot load "
  "not a module|${RUNNER},${RUNNER}|127||^${runner_name}: cannot load "
  "no module|${RUNNER},-0,name|127||^${runner_name}: usage: ")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 command)
  list(GET case 2 want_status)
  list(GET case 3 want_args)
  list(GET case 4 want_err)
  string(REPLACE "," ";" command "${command}")
  # Each argument ended by a NUL, then a newline, then the environment the
  # module saw: none.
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
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MARKER_CHECK_SEEN=yes ${command}
                  OUTPUT_FILE ${WORK_DIR}/out ERROR_VARIABLE err RESULT_VARIABLE status)
  file(READ ${WORK_DIR}/out out HEX)
  if(NOT status STREQUAL want_status OR NOT err MATCHES "${want_err}"
     OR (NOT want_out STREQUAL "-" AND NOT out STREQUAL want_out))
    string(APPEND failed "${name}: status ${status}, want ${want_status}\n"
           "output (hex): ${out}\nwant:         ${want_out}\nerrors: ${err}\nwant:   ${want_err}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
