# Windows: the driver is a Windows program too, and runs under Wine beside
# the program, so that CreateProcessW and msvcrt's splitting of a command
# line are what start the program.  No GoogleTest is packaged for MinGW:
# it is built here from Debian's sources.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources not found: install the Debian package googletest, set "
          "GTEST_SOURCE_DIR, or configure with -DBUILD_TESTING=OFF")
endif()
set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)

# Wine keeps in HOME what it is not told to keep elsewhere: a prefix in
# ~/.wine, menu entries, caches.  Every Wine these tests start, a driver's
# listing of its cases included, gets a home in the build tree, and
# wine_home fails if the user's own gains anything of Wine's meanwhile.
set(wine_home ${CMAKE_CURRENT_BINARY_DIR}/home)
file(MAKE_DIRECTORY ${wine_home})
set(wine ${CMAKE_COMMAND} -E env HOME=${wine_home} ${CMAKE_CROSSCOMPILING_EMULATOR})
set(driver_properties FIXTURES_REQUIRED wine_home)  # tests/driver-self-test.cmake's too

marker_check_driver(PROGRAM $<TARGET_FILE:marker_check>)
add_dependencies(driver marker_check)
target_link_options(driver PRIVATE -static)
set_target_properties(driver PROPERTIES CROSSCOMPILING_EMULATOR "${wine}")
# Checks that the driver's command lines split back into what it meant;
# the driver finds it beside itself, wherever the two are copied.
add_executable(argv_echo argv_echo.cpp)
target_link_libraries(argv_echo PRIVATE marker_check_warnings marker_check_manifest -l:CRT_noglob.o)
target_link_options(argv_echo PRIVATE -static)
add_dependencies(driver argv_echo)
add_executable(leaves_process_behind leaves_process_behind.cpp)
target_compile_definitions(leaves_process_behind PRIVATE MARKER_CHECK_MARKER="${MARKER_CHECK_MARKER}"
                           ${MARKER_CHECK_STATUS_DEFINITIONS})
target_link_libraries(leaves_process_behind PRIVATE marker_check_warnings)
target_link_options(leaves_process_behind PRIVATE -static)

marker_check_table(PROPERTIES ${driver_properties})

# What the ANSI code page can change, under each of nine: Wine takes it
# from the locale's name in LC_ALL (no glibc locale need be generated).
# Each test names its code page on the driver's command line, where no
# runner can lose it: the driver stops unless GetACP() gives that one, and
# else says it runs under it, which the pass expression requires.  One
# driver per code page keeps Wine's start-ups down.  With a pass expression
# ctest ignores the status, so a run must pass cases and report no failure.
foreach(code_page 1252:en_US 1250:pl_PL 1251:ru_RU 1253:el_GR 1254:tr_TR 1257:lt_LT 932:ja_JP 936:zh_CN 949:ko_KR)
  string(REPLACE ":" ";" code_page ${code_page})
  list(GET code_page 0 number)
  list(GET code_page 1 locale)
  add_test(NAME Table/code_page_${number}
    COMMAND driver --code-page=${number} --gtest_filter=Table/Arguments.*:Table/QuotedCommandLine.*/NonAscii)
  set_tests_properties(Table/code_page_${number} PROPERTIES TIMEOUT 120 LABELS behaviour
    ENVIRONMENT LC_ALL=${locale}.UTF-8 ${driver_properties}
    PASS_REGULAR_EXPRESSION "under ANSI code page ${number}, as --code-page names.*\\[  PASSED  \\] [1-9][0-9]* tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endforeach()

# A program that exits but leaves a process holding its output: the
# driver's deadline covers the reading too.  The message that says so
# needs leaves_process_behind to have started its child and exited by then: from a
# start of Wine on, that took at most 0.5 s on 2 CPUs that four busy loops
# and the nine code-page tables shared, so 5 s leaves it tenfold.
add_test(NAME driver_deadline_covers_output
  COMMAND driver --deadline=5 --gtest_filter=Table/Arguments.StatusOutputAndQuietStderr/Marker)
set_tests_properties(driver_deadline_covers_output PROPERTIES TIMEOUT 60 LABELS harness
  ENVIRONMENT MARKER_CHECK_PROGRAM=$<TARGET_FILE:leaves_process_behind> ${driver_properties}
  PASS_REGULAR_EXPRESSION "still open after 5 s: something it started holds it"
  FAIL_REGULAR_EXPRESSION "stayed open after its job was ended")

# wine_home: stamped before the first Windows test, checked after the last.
set(stamp ${CMAKE_CURRENT_BINARY_DIR}/wine-home.stamp)
list(JOIN wine "|" wine_command)
add_test(NAME wine_home_stamp COMMAND ${CMAKE_COMMAND} -E touch ${stamp})
add_test(NAME wine_home
  COMMAND ${CMAKE_COMMAND} -DSTAMP=${stamp} "-DWINE=${wine_command}" -DWINE_HOME=${wine_home}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wine-home.cmake)
set_tests_properties(wine_home_stamp PROPERTIES FIXTURES_SETUP wine_home LABELS harness)
set_tests_properties(wine_home PROPERTIES FIXTURES_CLEANUP wine_home LABELS harness)
add_test(NAME pe_image
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DWINDRES=${CMAKE_RC_COMPILER} -DEXE=$<TARGET_FILE:marker_check>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-pe.cmake)
set_tests_properties(pe_image PROPERTIES LABELS image)
if(CMAKE_HOST_UNIX)
  # elf_image's probe, for Windows: is the stack protector on and linked?
  add_executable(hardening_probe hardening_probe.cpp)
  target_link_libraries(hardening_probe PRIVATE marker_check_hardening)
  target_link_options(hardening_probe PRIVATE -static)
  add_test(NAME pe_stack_protector
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROBE=$<TARGET_FILE:hardening_probe> "-DRUN=${wine_command}"
            -DCLAIMED=${MARKER_CHECK_RUNTIME_STACK_PROTECTOR} -P ${CMAKE_CURRENT_SOURCE_DIR}/check-stack-protector.cmake)
  set_tests_properties(pe_stack_protector PROPERTIES LABELS image SKIP_REGULAR_EXPRESSION "skipped: "
    ${driver_properties})
  # Where a container refuses to turn off address randomization, Wine must
  # still run: as_in_container, a host program, refuses it the same way.
  set(as_in_container)
  if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    require_program(HOST_CC gcc cc gcc)
    set(as_in_container ${CMAKE_CURRENT_BINARY_DIR}/as_in_container)
    add_custom_command(OUTPUT ${as_in_container}
      COMMAND ${HOST_CC} -std=c11 -O2 -Wall -Wextra -o ${as_in_container} ${CMAKE_CURRENT_SOURCE_DIR}/as_in_container.c
      DEPENDS as_in_container.c VERBATIM)
    add_custom_target(as_in_container ALL DEPENDS ${as_in_container})
    add_test(NAME driver_runs_randomized
      COMMAND ${as_in_container} ${wine} $<TARGET_FILE:driver>
              --gtest_filter=Table/Arguments.StatusOutputAndQuietStderr/Marker)
    set_tests_properties(driver_runs_randomized PROPERTIES TIMEOUT 120 LABELS harness
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test" ${driver_properties})
  endif()
  add_test(NAME wine_run
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/packaging/windows/wine-run.sh -DAS_IN_CONTAINER=${as_in_container}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wine-run -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wine-run.cmake)
  set_tests_properties(wine_run PROPERTIES LABELS harness)
endif()

# suite_in_container: every other Windows test again, where personality(2)
# is refused as in a container, unrandomized (as_in_container says why);
# skipped where it is refused already, as every test then ran so.  Alone,
# since the tests share their work directories, and from a directory of
# its own, so that its ctest keeps its own Testing/ there.  wine_home,
# after it, judges its Wines too.
if(as_in_container)
  set(in_container ${CMAKE_CURRENT_BINARY_DIR}/in-container)
  file(WRITE ${in_container}/CTestTestfile.cmake "subdirs(\"${PROJECT_BINARY_DIR}\")\n")
  add_test(NAME suite_in_container
    COMMAND sh -c [=[
if ! setarch -R true 2>/dev/null; then
	echo "skipped: personality(2) is refused here already, and every other test ran so"
	exit 0
fi
exec "$@"
]=] sh ${as_in_container} --unrandomized sh -c [=[
setarch -R true 2>/dev/null && { echo "personality(2) is not refused under as_in_container"; exit 1; }
exec "$@" --no-tests=error -j8 --timeout 300 --output-on-failure -FA wine_home \
	-E '^(suite_in_container|wine_home_stamp|wine_home)$'
]=] sh ${CMAKE_CTEST_COMMAND})
  set_tests_properties(suite_in_container PROPERTIES WORKING_DIRECTORY ${in_container} RUN_SERIAL ON
    TIMEOUT 900 LABELS harness SKIP_REGULAR_EXPRESSION "skipped: " ${driver_properties})
endif()

# wine_calls: the calls of the program's own image under Wine, for each
# verdict, held to what MinGW-w64's start-up and the program call.
if(CMAKE_HOST_UNIX AND WINE)
  add_test(NAME wine_calls
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DWINE=${WINE} -DPREFIX=${MARKER_CHECK_WINEPREFIX}
            -DEXE=$<TARGET_FILE:marker_check> -DOBJDUMP=${CMAKE_OBJDUMP} -DMARKER=${MARKER_CHECK_MARKER}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wine-calls -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wine-calls.cmake)
  set_tests_properties(wine_calls PROPERTIES LABELS behaviour TIMEOUT 120
    ENVIRONMENT "HOME=${wine_home};LC_ALL=C.UTF-8" ${driver_properties})
endif()
