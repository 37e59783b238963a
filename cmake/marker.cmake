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

# What each exit status means, in the words that every text of the program
# uses: README.md (checked against this), the downloads' READMEs, the man page
# and the .deb's description are made from it, and the tests take each
# status from it by its name, as MARKER_CHECK_STATUS_<NAME>.  `code` is the
# marker or a word typed as is.
set(MARKER_CHECK_STATUSES
  "NO_ARGUMENT=0=no argument follows the program name"
  "MARKER=7=the first argument is byte for byte `${MARKER_CHECK_MARKER}`"
  "OTHER=2=the first argument is anything else (other case, prefix, extra characters, empty, blanks, `--help`)")
set(MARKER_CHECK_STATUS_TABLE "| Exit status | When |\n|---|---|")
set(MARKER_CHECK_STATUS_ROFF "")
set(MARKER_CHECK_STATUS_TEXT "")
set(MARKER_CHECK_STATUS_DEFINITIONS "")
foreach(row IN LISTS MARKER_CHECK_STATUSES)
  string(REGEX MATCH "^([A-Z_]+)=([0-9]+)=(.*)$" _ "${row}")
  set(status ${CMAKE_MATCH_2})
  set(when "${CMAKE_MATCH_3}")
  set(MARKER_CHECK_STATUS_${CMAKE_MATCH_1} ${status})
  list(APPEND MARKER_CHECK_STATUS_DEFINITIONS MARKER_CHECK_STATUS_${CMAKE_MATCH_1}=${status})
  string(APPEND MARKER_CHECK_STATUS_TABLE "\n| ${status} | ${when} |")
  string(REPLACE "`" "" plain "${when}")
  string(APPEND MARKER_CHECK_STATUS_TEXT "${MARKER_CHECK_STATUS_TEXT_SEP}${status} when ${plain}")
  set(MARKER_CHECK_STATUS_TEXT_SEP "; ")
  # roff: a sentence, code in bold, and a minus sign that is no hyphen.
  string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" roff "${when}")
  string(REPLACE "-" "\\-" roff "${roff}")
  string(SUBSTRING "${roff}" 0 1 first)
  string(SUBSTRING "${roff}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND MARKER_CHECK_STATUS_ROFF ".TP\n.B ${status}\n${first}${rest}.\n")
endforeach()
unset(MARKER_CHECK_STATUS_TEXT_SEP)
string(REGEX REPLACE "\n$" "" MARKER_CHECK_STATUS_ROFF "${MARKER_CHECK_STATUS_ROFF}")
