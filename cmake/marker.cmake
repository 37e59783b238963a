# The marker's text stands once, in the program's source; whatever else needs
# it (the tests, the bench, the packages' texts) takes it from there, as
# MARKER_CHECK_MARKER.  Run as a script (cmake -P cmake/marker.cmake), it
# prints the marker.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/marker_check.cpp marker_line
     REGEX "^static const char marker\\[\\] = \"[^\"\\\\]+\";$")
if(NOT marker_line MATCHES "\"([^\"\\\\]+)\"")
  message(FATAL_ERROR "src/marker_check.cpp holds no line: static const char marker[] = \"...\";")
endif()
set(MARKER_CHECK_MARKER "${CMAKE_MATCH_1}")
string(TOLOWER "${MARKER_CHECK_MARKER}" MARKER_CHECK_MARKER_LOWER)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${MARKER_CHECK_MARKER}")
endif()
