# WASI: a module cannot start a process, so the driver is a program of this
# machine, and starts the module through the runner the download ships
# beside it.  One driver serves both runtimes, and each test names its own:
# the tables are node/Table/... and wasmedge/Table/....
marker_check_host_driver(EMULATOR ${MARKER_CHECK_EMULATOR} RUNTIME node
                         WASMEDGE_RUNNER ${MARKER_CHECK_WASMEDGE_RUNNER})
marker_check_table(PREFIX node/ THROUGH wasi-run.cjs ENVIRONMENT MARKER_CHECK_RUNTIME=node)
if(WASMEDGE)
  marker_check_table(PREFIX wasmedge/ THROUGH wasmedge-run.sh ENVIRONMENT MARKER_CHECK_RUNTIME=wasmedge)
else()
  # Debian 12 has no WasmEdge: its tests are there, skipped, saying why.
  set(why "wasmedge not found (the Debian package wasmedge exists from Debian 13 on): nothing runs under WasmEdge")
  message(STATUS "${why}; its tests are skipped")
  foreach(test wasmedge/Table:behaviour wasmedge/driver_runs_a_case:harness wasmedge_run:harness)
    string(REPLACE ":" ";" test ${test})
    list(GET test 0 name)
    list(GET test 1 kind)
    add_test(NAME ${name} COMMAND sh -c "echo '${why}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${kind})
  endforeach()
endif()
marker_check_driver_checks(MARKER_CHECK_RUNTIME=node)
set(driver_environment MARKER_CHECK_RUNTIME=node)  # tests/stand-ins.cmake

add_test(NAME wasm_image
  COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DMODULE=$<TARGET_FILE:marker_check>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasm.cmake)
set_tests_properties(wasm_image PROPERTIES LABELS image)
# The runner on a module that shows what it was given, and on modules
# that fail.
add_executable(wasi_probe wasi_probe.cpp)
target_link_libraries(wasi_probe PRIVATE marker_check_warnings)
add_test(NAME wasi_run
  COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DRUNNER=${MARKER_CHECK_EMULATOR} -DPROBE=$<TARGET_FILE:wasi_probe>
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wasi-run -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-run.cmake)
set_tests_properties(wasi_run PROPERTIES LABELS harness)
if(WASMEDGE)
  add_test(NAME wasmedge_run
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${MARKER_CHECK_WASMEDGE_RUNNER} -DPROBE=$<TARGET_FILE:wasi_probe>
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wasmedge-run -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-run.cmake)
  set_tests_properties(wasmedge_run PROPERTIES LABELS harness)
endif()
