# The process-level test driver, built by tests/CMakeLists.txt for the
# program's machine, or by tests/host/CMakeLists.txt for this one when the
# program's machine cannot start a process (WASI).  The caller has found
# GoogleTest and the build options, and sets
#   driver_program  the program to test unless MARKER_CHECK_PROGRAM is set
# The command that starts it is MARKER_CHECK_EMULATOR, if the toolchain set
# one, unless the environment's MARKER_CHECK_EMULATOR says otherwise.
set(dir ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  add_executable(marker_check_test ${dir}/marker_check_test.cpp ${dir}/run_windows.cpp)
else()
  add_executable(marker_check_test ${dir}/marker_check_test.cpp ${dir}/run_posix.cpp)
endif()
target_compile_features(marker_check_test PRIVATE cxx_std_17)
target_compile_definitions(marker_check_test PRIVATE
  MARKER_CHECK="${driver_program}" MARKER_CHECK_EMULATOR="${MARKER_CHECK_EMULATOR}")
target_link_libraries(marker_check_test PRIVATE GTest::gtest_main marker_check_warnings marker_check_sanitizers)
