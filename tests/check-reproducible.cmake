# usage: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DWORK_DIR=... -DPROGRAM=marker_check
#              [-DBUILD_TYPE=...] [-DSTATIC=ON|OFF] [-DCXX=...]
#              [-DTOOLCHAIN=cmake/... [-DPARAMETERS=VAR=value,...]]
#              [-DIN_SOURCE_AS=name] -P check-reproducible.cmake
# Builds the program twice from copies of the sources, in two directories of
# different names and depths, and fails unless the two programs and man
# pages are byte-identical, and the man page is dated by SOURCE_DATE_EPOCH.
# A build tree inside the sources, by any name, is not copied: it holds
# WORK_DIR, which would be copied into itself.  IN_SOURCE_AS checks that:
# the check runs as if from a build tree of that name inside a copy of the
# sources.
set(ENV{SOURCE_DATE_EPOCH} 1000000000)  # a release date, and the day it falls on
set(date 2001-09-09)
file(REMOVE_RECURSE ${WORK_DIR})

# Copies SOURCE_DIR to dest without .git, build/, BINARY_DIR and WORK_DIR.
function(copy_sources dest)
  set(skip PATTERN .git EXCLUDE PATTERN build EXCLUDE)
  foreach(tree IN ITEMS "${BINARY_DIR}" "${WORK_DIR}")
    if(NOT tree STREQUAL SOURCE_DIR)
      string(REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" tree "${tree}")
      list(APPEND skip REGEX "^${tree}$" EXCLUDE)
    endif()
  endforeach()
  if(BINARY_DIR STREQUAL SOURCE_DIR)  # cmake .
    list(APPEND skip PATTERN CMakeCache.txt EXCLUDE PATTERN CMakeFiles EXCLUDE)
  endif()
  file(COPY ${SOURCE_DIR}/ DESTINATION ${dest} ${skip})
endfunction()

set(outer ${WORK_DIR})
if(IN_SOURCE_AS)
  copy_sources(${WORK_DIR}/checkout)
  set(SOURCE_DIR ${WORK_DIR}/checkout)
  set(BINARY_DIR ${SOURCE_DIR}/${IN_SOURCE_AS})
  set(WORK_DIR ${BINARY_DIR}/tests/reproducible)
  file(MAKE_DIRECTORY ${WORK_DIR})
endif()

set(builds ${WORK_DIR}/a ${WORK_DIR}/second/copy)
foreach(dir IN LISTS builds)
  copy_sources(${dir}/source)
  set(args -S ${dir}/source -B ${dir}/build -DBUILD_TESTING=OFF
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DMARKER_CHECK_STATIC_MUSL=${STATIC})
  if(TOOLCHAIN)
    string(REPLACE "," ";" parameters "${PARAMETERS}")
    list(TRANSFORM parameters PREPEND -D)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${dir}/source/${TOOLCHAIN} ${parameters})
  elseif(CXX)
    list(APPEND args -DCMAKE_CXX_COMPILER=${CXX})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build --target marker_check
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()

foreach(file ${PROGRAM} marker_check.1)
  set(copies ${builds})
  list(TRANSFORM copies APPEND /build/${file})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${copies} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "two clean builds differ: ${copies}")
  endif()
endforeach()
list(GET copies 0 page)
file(STRINGS ${page} title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH MARKER_CHECK 1 ${date} ")
  message(FATAL_ERROR "the man page is not dated by SOURCE_DATE_EPOCH (${date}): ${title}")
endif()
file(REMOVE_RECURSE ${outer})
