# usage: cmake -DSOURCE_DIR=... -P check-stated-once.cmake
# Facts that stand in one place stay there.  The marker's text stands in
# the program's source alone: no other code, test, bench or build file may
# hold it, a piece of it (in any case) or its fullwidth form; they take it
# from cmake/marker.cmake, and so a new marker carries every test with it.
# Prose (Markdown, the man page) may spell it for its readers.  And README.md's table of exit statuses is the one that
# cmake/marker.cmake makes every other text from.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/marker.cmake)
set(faults)

find_program(GIT git)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files OUTPUT_VARIABLE files COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
else()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "^build/")
endif()
list(FILTER files EXCLUDE REGEX "(\\.md|\\.md\\.in|^man/.*|^src/marker_check\\.cpp)$")

# The pieces: each word of the marker (its runs of letters and digits) of
# six characters or more, and of a longer word every run of eight, in lower
# case, so that a prefix or a wildcard made of it shows; and the fullwidth
# form of its first six characters, as the hex of its UTF-8 (U+FF01 to
# U+FF5E for ! to ~).  Shorter runs would be found in ordinary code.
string(TOLOWER "${MARKER_CHECK_MARKER}" lower)
string(REGEX MATCHALL "[a-z0-9]+" words "${lower}")
set(pieces)
foreach(word IN LISTS words)
  string(LENGTH "${word}" n)
  if(n LESS 6)
    continue()
  elseif(n LESS_EQUAL 8)
    list(APPEND pieces "${word}")
    continue()
  endif()
  math(EXPR last "${n} - 8")
  foreach(i RANGE ${last})
    string(SUBSTRING "${word}" ${i} 8 piece)
    list(APPEND pieces "${piece}")
  endforeach()
endforeach()
string(LENGTH "${MARKER_CHECK_MARKER}" length)
set(fullwidth "")
foreach(i RANGE 0 ${length})
  if(i EQUAL length)
    break()
  endif()
  string(SUBSTRING "${MARKER_CHECK_MARKER}" ${i} 1 c)
  string(HEX "${c}" hex)
  math(EXPR cp "0xff00 + 0x${hex} - 0x20")
  math(EXPR b2 "0x80 | ((${cp} >> 6) & 0x3f)" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR b3 "0x80 | (${cp} & 0x3f)" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" b2 ${b2})
  string(REPLACE "0x" "" b3 ${b3})
  string(APPEND fullwidth "ef${b2}${b3}")
endforeach()
string(SUBSTRING "${fullwidth}" 0 36 fullwidth)  # six characters of it

foreach(file IN LISTS files)
  if(IS_DIRECTORY ${SOURCE_DIR}/${file} OR NOT EXISTS ${SOURCE_DIR}/${file})
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${file} hex HEX)
  string(FIND "${hex}" "${fullwidth}" at)
  if(NOT at EQUAL -1)
    list(APPEND faults "${file} holds the marker's fullwidth form")
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  string(TOLOWER "${lines}" text)
  foreach(piece IN LISTS pieces)
    string(FIND "${text}" "${piece}" at)
    if(NOT at EQUAL -1)
      list(APPEND faults "${file} holds '${piece}', a piece of the marker")
      break()
    endif()
  endforeach()
endforeach()

# README.md's table: its header, its separator and every row up to the first
# line that is not one.
file(STRINGS ${SOURCE_DIR}/README.md readme)
set(table "")
set(in_table OFF)
foreach(line IN LISTS readme)
  if(line STREQUAL "| Exit status | When |")
    set(in_table ON)
  elseif(in_table AND NOT line MATCHES "^\\|")
    break()
  endif()
  if(in_table)
    string(APPEND table "${line}\n")
  endif()
endforeach()
if(NOT table STREQUAL "${MARKER_CHECK_STATUS_TABLE}\n")
  list(APPEND faults "README.md's table of exit statuses is not cmake/marker.cmake's:\n${MARKER_CHECK_STATUS_TABLE}\nbut:\n${table}")
endif()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
