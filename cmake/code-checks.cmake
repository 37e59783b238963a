# Checks on our own sources: clang-tidy as they compile; formatting and
# cppcheck as tests.
# `cmake --build <dir> --target format` rewrites the sources in place.
set(cxx_sources src/marker_check.cpp tests/driver.cpp tests/run_posix.cpp tests/run_windows.cpp
    tests/hardening_probe.cpp tests/argv_echo.cpp tests/wasi_probe.cpp tests/leaves_process_behind.cpp tests/faulty_program.cpp
    tests/costly_program.cpp tests/max_rss.cpp)
set(own_sources ${cxx_sources} bench/floor.c bench/floor-wasi.c tests/as_in_container.c)
set(own_headers tests/run.h)  # cppcheck reads them through the sources

require_program(CLANG_FORMAT clang-format clang-format)
add_custom_target(format COMMAND ${CLANG_FORMAT} -i ${own_sources} ${own_headers}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
set(format_check ${CLANG_FORMAT} --dry-run --Werror ${own_sources} ${own_headers})
add_custom_target(format-check COMMAND ${format_check} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
add_test(NAME clang_format COMMAND ${format_check} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# clang-tidy runs beside each compilation, so it takes as many cores as the
# build; it does not know some of GCC's options.
require_program(CLANG_TIDY clang-tidy clang-tidy)
set(tidy_targets marker_check driver hardening_probe)
if(TARGET max_rss)
  list(APPEND tidy_targets max_rss)
endif()
set_target_properties(${tidy_targets} PROPERTIES
  CXX_CLANG_TIDY "${CLANG_TIDY};--quiet;--extra-arg=-Wno-unused-command-line-argument")
# A .clang-tidy that a clang-tidy cannot parse is ignored with one line on
# stderr, and its default checks pass where ours would not.
add_test(NAME clang_tidy_config COMMAND ${CLANG_TIDY} --dump-config WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(clang_tidy_config PROPERTIES FAIL_REGULAR_EXPRESSION "Error parsing|error:")
# The benchmark's floors are C, built by bench/run rather than by CMake; so
# is the Windows tests' as_in_container, built for the host.
add_test(NAME clang_tidy_floor COMMAND ${CLANG_TIDY} --quiet bench/floor.c -- -std=c11 -O2 "-DMARKER=\"${MARKER_CHECK_MARKER}\""
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
add_test(NAME clang_tidy_floor_wasi COMMAND ${CLANG_TIDY} --quiet bench/floor-wasi.c -- -std=c11 -O2 --target=wasm32-wasi
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
add_test(NAME clang_tidy_as_in_container COMMAND ${CLANG_TIDY} --quiet tests/as_in_container.c -- -std=c11 -O2
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# cppcheck cannot see that the test tables' members are read through
# GoogleTest's GetParam(), and prefers algorithms to plain loops.  2.17 (not
# 2.10) would also have main's argv const, which is not main's signature, and
# the driver's exec vector built from const strings, whose data() posix_spawn
# cannot take.
require_program(CPPCHECK cppcheck cppcheck)
# A cppcheck that limits its analysis of branches says so, and fails: where
# it can be told to, it analyses them all.
execute_process(COMMAND ${CPPCHECK} --help OUTPUT_VARIABLE cppcheck_help ERROR_QUIET)
set(cppcheck_level)
if(cppcheck_help MATCHES "--check-level=")
  set(cppcheck_level --check-level=exhaustive)
endif()
add_test(NAME cppcheck
  COMMAND ${CPPCHECK} --enable=warning,style,performance,portability --error-exitcode=1 ${cppcheck_level}
          --quiet --std=c++17 --library=googletest --library=posix -DMARKER_CHECK="marker_check" -DMARKER_CHECK_EMULATOR=""
          -DMARKER_CHECK_RUNTIME="" "-DMARKER=\"${MARKER_CHECK_MARKER}\""
          --suppress=useStlAlgorithm --suppress=unusedStructMember:tests/driver.cpp
          --suppress=constParameter:tests/hardening_probe.cpp --suppress=constParameter:tests/argv_echo.cpp
          --suppress=constParameter:tests/faulty_program.cpp --suppress=constParameter:tests/costly_program.cpp
          --suppress=constVariableReference:tests/run_posix.cpp
          ${own_sources}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(clang_format clang_tidy_config clang_tidy_floor clang_tidy_floor_wasi clang_tidy_as_in_container cppcheck
  PROPERTIES LABELS code)
