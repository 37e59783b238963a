# usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DCXX=g++] [-DCXXFLAGS=...] -P check-distributor-build.cmake
# Builds the program as a distributor would, with no preset and with
# CXXFLAGS of its own, and fails unless it builds without a warning and the
# distributor's stack protector and _FORTIFY_SOURCE, where CXXFLAGS names
# them, are the last on the program's compile line: the ones that count.
file(REMOVE_RECURSE ${WORK_DIR})
set(args -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release)
if(CXX)
  list(APPEND args -DCMAKE_CXX_COMPILER=${CXX})
endif()
# A build of its own: not a part of the make that may run these tests (as
# debian/rules does), whose jobserver it would be told of but not given.
set(own_make --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${own_make} CXXFLAGS=${CXXFLAGS} ${CMAKE_COMMAND} ${args}
                OUTPUT_VARIABLE configured ERROR_VARIABLE configured RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${own_make} ${CMAKE_COMMAND} --build ${WORK_DIR} --verbose
                  OUTPUT_VARIABLE built ERROR_VARIABLE built RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0 OR built MATCHES "warning")
  message(FATAL_ERROR "CXXFLAGS='${CXXFLAGS}' cmake ${args} && cmake --build ${WORK_DIR}: "
          "status ${status}\n${configured}${built}")
endif()
string(REGEX MATCH "[^\n]* -c [^\n]*marker_check\\.cpp" compile "${built}")
foreach(option "-f(no-)?stack-protector[-a-z]*" "-[DU]_FORTIFY_SOURCE(=[0-9])?")
  string(REGEX MATCHALL "(^| )${option}" given "${CXXFLAGS}")
  string(REGEX MATCHALL "(^| )${option}" used "${compile}")
  if(NOT given)
    continue()
  endif()
  list(GET given -1 given)
  string(STRIP "${given}" given)
  set(last "")
  if(used)
    list(GET used -1 last)
    string(STRIP "${last}" last)
  endif()
  if(NOT given STREQUAL last)
    message(FATAL_ERROR "CXXFLAGS='${CXXFLAGS}' names ${given}, but the last on the compile line is '${last}':\n"
            "${compile}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
