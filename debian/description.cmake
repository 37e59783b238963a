# usage: cmake -P debian/description.cmake
# Prints the package's long description, wrapped to 72 columns: the marker
# and the statuses in the words every text of the program uses
# (cmake/marker.cmake).  debian/rules hands it to dpkg-gencontrol, which
# indents each line as a field's continuation.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/marker.cmake)
string(CONCAT words "marker_check writes the line ${MARKER_CHECK_MARKER} to standard output every time it runs. "
    "Its exit status is ${MARKER_CHECK_STATUS_TEXT}. It reads no input, files, environment or options, "
    "and writes nothing to standard error.")
string(REPLACE ";" "\\;" words "${words}")
string(REPLACE " " ";" words "${words}")
set(text "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line AND length GREATER 72)
    string(APPEND text "${line}\n")
    set(line "${word}")
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line "${word}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}${line}")
