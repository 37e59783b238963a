# WASI: a module cannot start a process, so the driver is a program of this
# machine, and starts the module through the runner the download ships
# beside it, under each runtime.  One driver serves them all, and each test
# names its own: the tables are node/Table/..., wasmedge/Table/...,
# bun/Table/... and deno/Table/... (Bun and Deno running wasi-run.cjs), and
# bun-native/Table/... (Bun's own WASI, given the module itself).
set(bun)
if(BUN)
  set(bun ${BUN})
endif()
set(deno)
if(DENO)
  set(deno ${DENO})
endif()
marker_check_host_driver(EMULATOR ${MARKER_CHECK_EMULATOR} RUNTIME node
                         WASMEDGE_RUNNER ${MARKER_CHECK_WASMEDGE_RUNNER} BUN ${bun} DENO ${deno})
# Deno keeps its caches in DENO_DIR, else in the user's home: a property
# of its own, for the tables' ENVIRONMENT holds one variable.  wasi_home
# fails if the user's home gains anything of Deno's or Bun's meanwhile.
set(home_properties FIXTURES_REQUIRED wasi_home)
set(deno_properties ${home_properties} ENVIRONMENT_MODIFICATION DENO_DIR=set:${CMAKE_BINARY_DIR}/deno)
if(BUN OR DENO)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/wasi-home.stamp)
  add_test(NAME wasi_home_stamp COMMAND ${CMAKE_COMMAND} -E touch ${stamp})
  add_test(NAME wasi_home COMMAND ${CMAKE_COMMAND} -DSTAMP=${stamp} -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-home.cmake)
  set_tests_properties(wasi_home_stamp PROPERTIES FIXTURES_SETUP wasi_home LABELS harness)
  set_tests_properties(wasi_home PROPERTIES FIXTURES_CLEANUP wasi_home LABELS harness)
endif()

# Where a runtime is missing, its tests are there all the same, skipped,
# saying why.
function(runtime_skipped why)
  message(STATUS "${why}; its tests are skipped")
  foreach(test ${ARGN})
    string(REPLACE ":" ";" test ${test})
    list(GET test 0 name)
    list(GET test 1 kind)
    add_test(NAME ${name} COMMAND sh -c "echo '${why}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${kind})
  endforeach()
endfunction()

marker_check_table(PREFIX node/ THROUGH wasi-run.cjs ENVIRONMENT MARKER_CHECK_RUNTIME=node)
if(WASMEDGE)
  marker_check_table(PREFIX wasmedge/ THROUGH wasmedge-run.sh ENVIRONMENT MARKER_CHECK_RUNTIME=wasmedge)
else()
  # Debian 12 has no WasmEdge.
  runtime_skipped("wasmedge not found (the Debian package wasmedge exists from Debian 13 on): nothing runs under WasmEdge"
                  wasmedge/Table:behaviour wasmedge/driver_runs_a_case:harness wasmedge_run:harness)
endif()
# Bun and Deno come from npm (scripts/test-all installs them).
set(npm "scripts/test-all installs it from npm into build/npm, or configure with")
if(BUN)
  marker_check_table(PREFIX bun/ THROUGH bun wasi-run.cjs ENVIRONMENT MARKER_CHECK_RUNTIME=bun
                     PROPERTIES ${home_properties})
  marker_check_table(PREFIX bun-native/ THROUGH bun ENVIRONMENT MARKER_CHECK_RUNTIME=bun-native
                     PROPERTIES ${home_properties})
else()
  runtime_skipped("bun not found (${npm} -DBUN=PATH): nothing runs under Bun"
                  bun/Table:behaviour bun/driver_runs_a_case:harness bun/stand-in:harness bun/wasi_run:harness
                  bun-native/Table:behaviour bun-native/driver_runs_a_case:harness bun-native/stand-in:harness
                  bun-native/probe:harness)
endif()
if(DENO)
  marker_check_table(PREFIX deno/ THROUGH deno wasi-run.cjs ENVIRONMENT MARKER_CHECK_RUNTIME=deno
                     PROPERTIES ${deno_properties})
else()
  runtime_skipped("deno not found (${npm} -DDENO=PATH): nothing runs under Deno"
                  deno/Table:behaviour deno/driver_runs_a_case:harness deno/stand-in:harness deno/wasi_run:harness)
endif()
marker_check_driver_checks(MARKER_CHECK_RUNTIME=node)
# tests/driver-self-test.cmake: under Node as stand-in/..., and under each other
# runtime found (but WasmEdge) as <runtime>/stand-in/....
set(driver_environment MARKER_CHECK_RUNTIME=node)
set(driver_runtimes)
if(BUN)
  list(APPEND driver_runtimes bun bun-native)
  set(driver_properties_bun ${home_properties})
  set(driver_properties_bun-native ${home_properties})
endif()
if(DENO)
  list(APPEND driver_runtimes deno)
  set(driver_properties_deno ${deno_properties})
endif()

add_test(NAME wasm_image
  COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DMODULE=$<TARGET_FILE:marker_check>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasm.cmake)
set_tests_properties(wasm_image PROPERTIES LABELS image)
# Each runner, under each runtime that runs it, on a module that shows what
# it was given, and on modules that fail; and what Bun's own WASI gives a
# module.
add_executable(wasi_probe wasi_probe.cpp)
target_link_libraries(wasi_probe PRIVATE marker_check_warnings)
set(runner_check -DPROBE=$<TARGET_FILE:wasi_probe> -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-run.cmake)
add_test(NAME wasi_run
  COMMAND ${CMAKE_COMMAND} -DRUNTIME=node -DINTERPRETER=${NODE} -DRUNNER=${MARKER_CHECK_EMULATOR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wasi-run ${runner_check})
set_tests_properties(wasi_run PROPERTIES LABELS harness)
if(WASMEDGE)
  add_test(NAME wasmedge_run
    COMMAND ${CMAKE_COMMAND} -DRUNTIME=wasmedge -DRUNNER=${MARKER_CHECK_WASMEDGE_RUNNER}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wasmedge-run ${runner_check})
  set_tests_properties(wasmedge_run PROPERTIES LABELS harness)
endif()
if(BUN)
  add_test(NAME bun/wasi_run
    COMMAND ${CMAKE_COMMAND} -DRUNTIME=bun -DINTERPRETER=${BUN} -DRUNNER=${MARKER_CHECK_EMULATOR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/bun-wasi-run ${runner_check})
  add_test(NAME bun-native/probe
    COMMAND ${CMAKE_COMMAND} -DRUNTIME=bun-native -DINTERPRETER=${BUN}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/bun-native-probe ${runner_check})
  set_tests_properties(bun/wasi_run bun-native/probe PROPERTIES LABELS harness ${home_properties})
endif()
if(DENO)
  add_test(NAME deno/wasi_run
    COMMAND ${CMAKE_COMMAND} -DRUNTIME=deno -DINTERPRETER=${DENO} -DRUNNER=${MARKER_CHECK_EMULATOR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/deno-wasi-run ${runner_check})
  set_tests_properties(deno/wasi_run PROPERTIES LABELS harness ${deno_properties})
endif()
