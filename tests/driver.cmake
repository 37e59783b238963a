# The process-level test driver: how it is built, and the
# tests that run it.  tests/CMakeLists.txt and the sub-build tests/host-driver both
# include this file.

# marker_check_driver(PROGRAM <path> [EMULATOR <path>] [RUNTIME <name> RUNTIMES <file>])
# builds the driver with this build's compiler; the caller has found
# GoogleTest and the build options.  PROGRAM is the program to test unless
# MARKER_CHECK_PROGRAM says otherwise, EMULATOR the command that starts it
# (none by default) unless MARKER_CHECK_EMULATOR does.  A WASI build names
# its default runtime, and the file of the runtimes' entries that
# tests/wasi.cmake makes from their records: what MARKER_CHECK_RUNTIME may
# name (tests/run.h).
# The driver makes every row near the marker from MARKER_CHECK_MARKER, and
# takes each status from MARKER_CHECK_STATUSES (cmake/marker.cmake), so that
# no test spells them.  Under the sanitizers, LeakSanitizer's check at exit
# waits for its tracer, which the driver's watch must allow.
function(marker_check_driver)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;EMULATOR;RUNTIME;RUNTIMES" "")
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(run_source ${dir}/run_posix.cpp)
  if(WIN32)
    set(run_source ${dir}/run_windows.cpp)
  endif()
  add_executable(driver ${dir}/driver.cpp ${run_source})
  target_compile_features(driver PRIVATE cxx_std_17)
  target_compile_definitions(driver PRIVATE
    MARKER_CHECK="${arg_PROGRAM}" MARKER_CHECK_MARKER="${MARKER_CHECK_MARKER}" ${MARKER_CHECK_STATUS_DEFINITIONS}
    $<$<BOOL:${MARKER_CHECK_SANITIZE}>:MARKER_CHECK_SANITIZE>
    MARKER_CHECK_EMULATOR="${arg_EMULATOR}"
    MARKER_CHECK_RUNTIME="${arg_RUNTIME}" $<$<BOOL:${arg_RUNTIMES}>:MARKER_CHECK_RUNTIMES="${arg_RUNTIMES}">)
  target_link_libraries(driver PRIVATE GTest::gtest marker_check_warnings marker_check_sanitizers)
endfunction()

# Where the program cannot run here, or cannot start a process (a WASI
# module), the driver is a program of this machine all the same, built in
# the sub-build tests/host-driver with this machine's compiler and GoogleTest, so
# that only the program runs under the emulator.
# marker_check_host_driver() takes marker_check_driver()'s arguments but
# PROGRAM: this build's.
function(marker_check_host_driver)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "EMULATOR;RUNTIME;RUNTIMES" "")
  require_program(HOST_CXX g++ g++ c++)
  # The sub-build looks for GoogleTest only when it is built.
  find_path(HOST_GTEST_INCLUDE gtest/gtest.h PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT HOST_GTEST_INCLUDE)
    message(FATAL_ERROR "GoogleTest not found for this machine: install the Debian package libgtest-dev, "
            "or configure with -DBUILD_TESTING=OFF")
  endif()
  include(ExternalProject)
  set(host ${CMAKE_CURRENT_BINARY_DIR}/host-driver)
  ExternalProject_Add(host_driver SOURCE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host-driver BINARY_DIR ${host}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${HOST_CXX} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DMARKER_CHECK_WERROR=${MARKER_CHECK_WERROR} -DMARKER_CHECK=$<TARGET_FILE:marker_check>
               -DMARKER_CHECK_EMULATOR=${arg_EMULATOR} -DMARKER_CHECK_RUNTIME=${arg_RUNTIME}
               -DMARKER_CHECK_RUNTIMES=${arg_RUNTIMES}
    BUILD_ALWAYS ON INSTALL_COMMAND "" BUILD_BYPRODUCTS ${host}/driver)
  add_executable(driver IMPORTED)
  # It runs here, not under the toolchain's emulator.
  set_target_properties(driver PROPERTIES IMPORTED_LOCATION ${host}/driver
                        CROSSCOMPILING_EMULATOR "")
  add_dependencies(driver host_driver)
endfunction()

# marker_check_table(PREFIX <prefix> [THROUGH <name>...] [ENVIRONMENT <NAME=VALUE>]
#                    [PROPERTIES <name> <value>...])
# adds the table, and driver_runs_a_case.  Cases are listed when the tests
# run, so that a build never starts an emulator; the first listing under
# Wine also creates its prefix.  A case gives up on a run after the
# driver's deadline, 20 s; a minute is a hang even under an emulator.
# PREFIX starts each test's name, and ENVIRONMENT (one variable: CMake 3.25's
# gtest_discover_tests splits a list of them) and PROPERTIES are each
# test's.  THROUGH names the files that must start the program, in turn
# (a runtime, then the runner it runs), or "nothing".
function(marker_check_table)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;ENVIRONMENT" "THROUGH;PROPERTIES")
  set(prefix "${arg_PREFIX}")
  set(environment)
  if(arg_ENVIRONMENT)
    set(environment ENVIRONMENT ${arg_ENVIRONMENT})
  endif()
  gtest_discover_tests(driver TEST_PREFIX "${prefix}" NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 60 LABELS behaviour ${environment}
                       ${arg_PROPERTIES})
  # An emulator that runs nothing and says nothing would list no cases, and
  # the table would vanish without a failure: one case must really pass,
  # and through the emulator or runner meant.
  set(passed "\\[  PASSED  \\] 1 test")
  if(arg_THROUGH)
    # Each file by its name, after its directory, the words between (a
    # runtime's options) left open.
    string(REPLACE "." "\\." through "${arg_THROUGH}")
    list(JOIN through " ([^\n]* )?([^\n]*/)?" through)
    set(passed "started through: ([^\n]*/)?${through}\n.*${passed}")
  endif()
  add_test(NAME ${prefix}driver_runs_a_case
    COMMAND driver --gtest_filter=Table/Arguments.StatusOutputAndQuietStderr/Marker)
  set_tests_properties(${prefix}driver_runs_a_case PROPERTIES TIMEOUT 120 LABELS harness
    PASS_REGULAR_EXPRESSION "${passed}" ${environment} ${arg_PROPERTIES})
endfunction()

# The Linux driver under what a caller may do to it; the arguments are each
# test's environment.
function(marker_check_driver_checks)
  # A caller may leave SIGCHLD ignored, and then the kernel reaps children
  # itself: the driver must still read each verdict, or fail saying why.
  add_test(NAME driver_with_sigchld_ignored
    COMMAND env --ignore-signal=CHLD $<TARGET_FILE:driver>
            --gtest_filter=Table/Arguments.*/NoArgument:Table/Arguments.*/Marker:Table/Arguments.*/OtherWord)
  set_tests_properties(driver_with_sigchld_ignored PROPERTIES TIMEOUT 120 LABELS harness
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 3 tests")
  # A program may leave a process behind that holds its output open: the
  # case must still end by the deadline, and take that process with it.
  # The message that says so needs the program, a shell script run
  # natively whatever the build, to have exited by the deadline: that took
  # at most 20 ms on 2 CPUs shared with eight busy loops, so 2 s leaves it
  # a hundredfold.
  add_test(NAME driver_deadline_covers_output
    COMMAND ${CMAKE_COMMAND} -DDRIVER=$<TARGET_FILE:driver> -DDEADLINE=2 -DMARKER=${MARKER_CHECK_MARKER}
            -DSTATUS=${MARKER_CHECK_STATUS_MARKER}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/driver-deadline
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-driver-deadline.cmake)
  set_tests_properties(driver_deadline_covers_output PROPERTIES TIMEOUT 120 LABELS harness)
  if(ARGN)
    set_tests_properties(driver_with_sigchld_ignored driver_deadline_covers_output PROPERTIES ENVIRONMENT "${ARGN}")
  endif()
endfunction()
