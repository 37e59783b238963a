# usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... [-DCXX=g++] [-DCXXFLAGS=...] -P check-distributor-build.cmake
# Builds the program as a distributor would, with no preset and with
# CXXFLAGS of its own, and fails unless it builds without a warning.
file(REMOVE_RECURSE ${WORK_DIR})
set(args -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release)
if(CXX)
  list(APPEND args -DCMAKE_CXX_COMPILER=${CXX})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env CXXFLAGS=${CXXFLAGS} ${CMAKE_COMMAND} ${args}
                OUTPUT_VARIABLE configured ERROR_VARIABLE configured RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}
                  OUTPUT_VARIABLE built ERROR_VARIABLE built RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0 OR built MATCHES "warning")
  message(FATAL_ERROR "CXXFLAGS='${CXXFLAGS}' cmake ${args} && cmake --build ${WORK_DIR}: "
          "status ${status}\n${configured}${built}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
