# usage: cmake -DLIST=npm|tables|programs -P scripts/wasi-runtimes.cmake
# Prints what the shell scripts need of the WASI runtimes' records
# (tests/wasi-runtimes, read through cmake/wasi-runtimes.cmake), one a line,
# fields separated by tabs:
#   npm       FOLDER TITLE PROGRAM for each folder of npm's (test-all
#             installs each in build/npm/FOLDER), with the title and
#             program of its first record
#   tables    NAME RUNNER for each record, the default first: RUNNER the
#             download's runner that it runs, or "-" for none
#   programs  PROGRAM TITLE for each program (run-examples.sh's words)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/wasi-runtimes.cmake)
marker_check_wasi_runtimes(runtimes)
set(lines "")
set(seen)
foreach(name IN LISTS runtimes)
  marker_check_wasi_runtime(${name} r)
  if(LIST STREQUAL "npm")
    if(r_npm AND NOT r_npm IN_LIST seen)
      list(APPEND seen ${r_npm})
      string(APPEND lines "${r_npm}\t${r_title}\t${r_program}\n")
    endif()
  elseif(LIST STREQUAL "tables")
    set(runner -)
    if(r_runner)
      set(runner ${r_runner})
    endif()
    string(APPEND lines "${name}\t${runner}\n")
  elseif(LIST STREQUAL "programs")
    if(NOT r_program IN_LIST seen)
      list(APPEND seen ${r_program})
      string(APPEND lines "${r_program}\t${r_title}\n")
    endif()
  else()
    message(FATAL_ERROR "LIST=npm, tables or programs, not '${LIST}'")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
