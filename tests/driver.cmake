# The process-level test driver, built by tests/CMakeLists.txt for the
# program's machine, or by tests/host/CMakeLists.txt for this one when the
# program's machine cannot start a process (WASI).  The caller has found
# GoogleTest and the build options, and sets
#   driver_program  the program to test unless MARKER_CHECK_PROGRAM is set
# The command that starts it is MARKER_CHECK_EMULATOR, if the toolchain set
# one, unless the environment's MARKER_CHECK_EMULATOR says otherwise.
set(run_source run_posix.cpp)
if(WIN32)
  set(run_source run_windows.cpp)
endif()
add_executable(marker_check_test ${CMAKE_CURRENT_LIST_DIR}/marker_check_test.cpp ${CMAKE_CURRENT_LIST_DIR}/${run_source})
target_compile_features(marker_check_test PRIVATE cxx_std_17)
target_compile_definitions(marker_check_test PRIVATE
  MARKER_CHECK="${driver_program}" MARKER_CHECK_EMULATOR="${MARKER_CHECK_EMULATOR}")
target_link_libraries(marker_check_test PRIVATE GTest::gtest_main marker_check_warnings marker_check_sanitizers)
