# usage: cmake -DNODE=node -DRUNNER=wasi-run.cjs -DPROBE=wasi_probe.wasm -DWORK_DIR=... -P check-wasi-run.cmake
# Runs the WASI runner on a probe module (tests/wasi_probe.cpp) and fails
# unless it hands the module its arguments and no environment, passes its
# output and status through and adds nothing to standard error; and unless
# a module that cannot be loaded gives 127 and a trap 134, each with a
# message, so that neither can pass for a verdict.  The process table checks
# the exact argument vector, through the same runner.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# name | command | status | the arguments the probe writes back ("-": output
# not checked, "": none) | standard error, a regex.  Lists in a field are
# separated by ",".
set(cases
  "-0 sets argv[0]|${RUNNER},-0,name,${PROBE},7,a b,c|7|name,7,a b,c|^$"
  "as a user runs it|${NODE},${RUNNER},${PROBE},2|2|${PROBE},2|^$"
  "a status of 255|${RUNNER},-0,p,${PROBE},255|255|p,255|^$"
  "a trap|${RUNNER},-0,p,${PROBE},trap|134|-|^wasi-run: .*unreachable"
  "no such file|${RUNNER},${WORK_DIR}/missing.wasm|127||^wasi-run: cannot load .*missing.wasm"
  "not a module|${RUNNER},${RUNNER}|127||^wasi-run: cannot load "
  "no module|${RUNNER},-0,p|127||^wasi-run: usage: ")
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
