# usage: cmake -DVALGRIND=valgrind -DMAX_RSS=max_rss -DPROGRAM=path/to/marker_check -DMARKER=...
#              -DSTATIC=ON|OFF -P check-cost.cmake
# What one run of the program costs, held to the benchmark's targets
# (bench/README.md): its user-space instructions, counted as bench/run
# counts them (valgrind's callgrind, its "Collected" figure), and its
# maximum resident set size (max_rss.cpp).  Each run starts with an empty
# environment, as in bench/run, in the program's directory as
# ./<its name>, so that argv[0], which musl's start-up walks, is the same
# wherever the checkout lies, and is given the marker: it must print the
# line, exit with the marker's status and write nothing on standard error.
# These are counts, not times: the instructions repeat exactly in one
# directory, and the size from run to run, though it may move by a few
# pages from one session to the next.  Each figure past its bound is named
# with it, so that stand-ins that cost more (tests/build-and-package.cmake)
# prove each bound.
#
# The kernel (Linux 6.2 on) counts a process's pages per CPU and adds them
# to the total that wait4 reads in batches of 32 pages or twice the CPUs
# online, whichever is more: a figure may fall short of the pages held by
# up to a batch of each kind, file and anonymous, and never exceeds them.
#
# The static program: under 2000 instructions, the benchmark's target, and
# at most 512 kB.  Nearly all of its figure is max_rss's own pages, which
# its child holds until the exec: a program of two system calls gets the
# same figure.  512 kB leaves room over what that takes on Debian 12 and
# 13 (docs/measurements.md), and what the figure leaves out can only lower
# it.
# The dynamic program: the benchmark's target is no more instructions than
# /bin/true, and the test allows 1 per cent more, both counted in the same
# run so that each Debian release judges its own C library.  The two
# counts repeat exactly in one directory, but move with where it lies and
# from one session to the next, by up to about 0.15 per cent and not
# always in step (docs/measurements.md): with no margin, a change of a few
# instructions would pass in one checkout and fail in another.  A cost
# worth catching is many times the margin: a byte written in each page of
# 16 MB takes over 10,000 instructions, and the stand-in that spends more
# spends 100,000 (tests/build-and-package.cmake).
# Its size: at most /bin/true's figure, 256 kB and two batches,
# since its line goes through stdio, whose buffer and code /bin/true never
# touches, and /bin/true's figure may be short by up to two batches.
# Where the kernel refuses to turn address randomization off, max_rss gives
# no figure: the test is then skipped, once the instructions have passed.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/marker.cmake)  # the status for the marker
if(NOT VALGRIND)
  message(FATAL_ERROR "valgrind not found: install the Debian package valgrind "
          "(scripts/test-all lists every package the tests need)")
endif()
cmake_path(GET PROGRAM PARENT_PATH dir)
cmake_path(GET PROGRAM FILENAME name)
file(MAKE_DIRECTORY ${WORK_DIR})
set(line "${MARKER}\n")

# run(<command>...) runs it in the program's directory with an empty
# environment; sets status, out and err.
macro(run)
  execute_process(COMMAND env -i ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endmacro()

# A run that did not end as wanted measured something else.
function(expect what wanted_status wanted_out wanted_err)
  if(NOT status STREQUAL wanted_status OR NOT out STREQUAL wanted_out OR NOT err MATCHES "${wanted_err}")
    message(FATAL_ERROR "${what}: status ${status}, standard output '${out}', standard error '${err}'; "
            "wanted status ${wanted_status}, standard output '${wanted_out}'")
  endif()
endfunction()

# instructions(<var> <status> <output> <command>...)
function(instructions var wanted_status wanted_out)
  list(JOIN ARGN " " command)
  set(log ${WORK_DIR}/callgrind.log)
  file(REMOVE ${log})
  run(${VALGRIND} --tool=callgrind --callgrind-out-file=/dev/null --log-file=${log} ${ARGN})
  expect("${command}, under valgrind" ${wanted_status} "${wanted_out}" "^$")
  file(READ ${log} text)
  if(NOT text MATCHES "Collected : ([0-9]+)\n")
    message(FATAL_ERROR "${command}: valgrind counted nothing:\n${text}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  message(STATUS "instructions of ${command}: ${CMAKE_MATCH_1}")
endfunction()

# max_rss(<var> <status> <output> <command>...) in kB, or nothing where
# the kernel refuses to turn randomization off (refused says why).
function(max_rss var wanted_status wanted_out)
  list(JOIN ARGN " " command)
  run(${MAX_RSS} ${ARGN})
  if(status EQUAL 125 AND err MATCHES "cannot turn address-space randomization off[^\n]*")
    message(STATUS "${command}: max_rss gives no figure: ${CMAKE_MATCH_0}")
    set(${var} "" PARENT_SCOPE)
    set(refused "${CMAKE_MATCH_0}" PARENT_SCOPE)
    return()
  endif()
  expect("${command}, under max_rss" ${wanted_status} "${wanted_out}" "^[0-9]+\n$")
  string(STRIP "${err}" kb)
  set(${var} ${kb} PARENT_SCOPE)
  message(STATUS "maximum resident set size of ${command}: ${kb} kB")
endfunction()

# bound(<what> <figure> <most> <bound, in words>): a figure past the most
# it may be is a problem, which names both.
set(problems)
macro(bound what figure most words)
  if(${figure} GREATER ${most})
    list(APPEND problems "${what}: ${${figure}}, over its bound: ${words}")
  endif()
endmacro()

instructions(ir ${MARKER_CHECK_STATUS_MARKER} "${line}" ./${name} ${MARKER})
if(STATIC)
  bound("instructions" ir 1999 "under 2000, the benchmark's target")
else()
  instructions(true_ir 0 "" /bin/true)
  math(EXPR most "${true_ir} + ${true_ir} / 100")
  bound("instructions" ir ${most} "/bin/true's ${true_ir} and 1 per cent: ${most}")
endif()

max_rss(rss ${MARKER_CHECK_STATUS_MARKER} "${line}" ./${name} ${MARKER})
if(NOT rss STREQUAL "")
  if(STATIC)
    bound("maximum resident set size, kB" rss 512 "512 kB")
  else()
    max_rss(true_rss 0 "" /bin/true)
    execute_process(COMMAND getconf _NPROCESSORS_ONLN OUTPUT_VARIABLE cpus OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND getconf PAGESIZE OUTPUT_VARIABLE page OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR batch "2 * ${cpus}")
    if(batch LESS 32)
      set(batch 32)
    endif()
    math(EXPR batch_kb "${batch} * ${page} / 1024")
    math(EXPR most "${true_rss} + 256 + 2 * ${batch_kb}")
    bound("maximum resident set size, kB" rss ${most}
          "/bin/true's ${true_rss} kB, 256 kB and two batches of ${batch_kb} kB (${cpus} CPUs online): ${most} kB")
  endif()
endif()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "${PROGRAM} costs more than it should:\n  ${problems}")
endif()
if(rss STREQUAL "")
  message(STATUS "skipped: the maximum resident set size, since max_rss says: ${refused}")
endif()
