# usage: cmake -DSOURCE_DIR=... -DVERSION=1.0.0 -DHOST_SYSTEM=Linux -DHOST_CPU=x86_64
#              -P check-download-table.cmake
# The README's table of downloads names exactly the downloads that
# scripts/release makes, no more, no fewer, by the names that
# packaging/download-name.cmake gives them: the sources' tarball and
# Debian's source package; for each configure preset that inherits
# "shipped" (scripts/presets.cmake lists them), its archive, or its .deb
# and the .buildinfo of its build; and beside the Windows zip, its README.
# (Where this Debian has no archive of a .deb's architecture, release
# makes no .deb of it, as the table's row says: Debian 12's riscv64.)
# The table may write the version as <version>, and a row may name more
# than one download.  A row that names <arch> stands for one download per
# Debian architecture that the .deb row's second cell lists before its
# first colon.  What each preset builds is read as
# marker_check_preset_download() reads it, so that no other
# configuration's compilers need be installed.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/packaging/download-name.cmake)
include(${SOURCE_DIR}/cmake/preset-variables.cmake)
marker_check_debian_version(debian_version ${SOURCE_DIR}/debian/changelog)
string(REGEX MATCH "-[^-]+$" revision "${debian_version}")  # -1

# The downloads that release makes, each with what makes it.
execute_process(COMMAND ${CMAKE_COMMAND} -DSHIPPED=ON -P ${SOURCE_DIR}/scripts/presets.cmake
                OUTPUT_VARIABLE shipped OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" shipped "${shipped}")
set(problems)
marker_check_source_downloads(made ${VERSION} ${debian_version})
foreach(download IN LISTS made)
  set(made_by_${download} "the sources")
endforeach()
function(made_by download what)
  if(DEFINED made_by_${download})
    list(APPEND problems "${made_by_${download}} and ${what} both make ${download}")
    set(problems "${problems}" PARENT_SCOPE)
  endif()
  set(made_by_${download} "${what}" PARENT_SCOPE)
  set(made ${made} ${download} PARENT_SCOPE)
endfunction()
foreach(preset IN LISTS shipped)
  marker_check_preset_download(${preset} ${HOST_SYSTEM} ${HOST_CPU} kind cpu arch)
  if(kind STREQUAL "DEB")
    marker_check_download_name(download DEB ${debian_version} ${cpu} ${arch})
    made_by(${download} "the preset ${preset}")
    marker_check_download_name(download BUILDINFO ${debian_version} ${cpu} ${arch})
    made_by(${download} "the preset ${preset}")
  else()
    marker_check_download_name(download ${kind} ${VERSION} ${cpu})
    made_by(${download} "the preset ${preset}")
    if(kind STREQUAL "ZIP")
      marker_check_download_name(download ZIP_README ${VERSION} ${cpu})
      made_by(${download} "the preset ${preset}")
    endif()
  endif()
endforeach()

# The table's rows, from its header to the first line that is no row.
file(READ ${SOURCE_DIR}/README.md readme)
string(REPLACE ";" "," readme "${readme}")  # no cell here needs it, and CMake's lists would split there
if(NOT readme MATCHES "\n## Download and install\n(.*)")
  message(FATAL_ERROR "README.md has no section '## Download and install'")
endif()
string(REGEX REPLACE "\n## .*" "" section "${CMAKE_MATCH_1}")
set(header "| Download | For |\n|---|---|\n")
string(FIND "${section}" "\n${header}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's section 'Download and install' has no table headed '| Download | For |'")
endif()
string(LENGTH "\n${header}" skip)
math(EXPR at "${at} + ${skip}")
string(SUBSTRING "${section}" ${at} -1 table)
string(REGEX MATCH "^(\\|[^\n]*\n)*" table "${table}")
string(REGEX MATCHALL "[^\n]+" rows "${table}")

# The .deb row's architectures, for every row that names <arch>.
marker_check_download_name(deb_row DEB "<version>${revision}" any "<arch>")
set(archs)
foreach(row IN LISTS rows)
  if(row MATCHES "^\\| *`${deb_row}` *\\| *([^|]*)")
    string(REGEX REPLACE ":.*" "" cell "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "`[^`]+`" archs "${cell}")
    list(TRANSFORM archs REPLACE "`" "")
  endif()
endforeach()
if(NOT archs)
  list(APPEND problems "no row names ${deb_row} and lists its Debian architectures before a colon")
endif()

set(listed)
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^\\| *([^|]*[^ |]) *\\| *([^|]*[^ |]) *\\|$")
    list(APPEND problems "a row of the table that is not two cells: ${row}")
    continue()
  endif()
  string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
  if(NOT names)
    list(APPEND problems "a row of the table that names no download: ${row}")
  endif()
  foreach(name IN LISTS names)
    string(REPLACE "`" "" name "${name}")
    string(REPLACE "<version>" "${VERSION}" name "${name}")
    if(name MATCHES "<arch>")
      foreach(arch IN LISTS archs)
        string(REPLACE "<arch>" "${arch}" download "${name}")
        list(APPEND listed ${download})
      endforeach()
    else()
      list(APPEND listed ${name})
    endif()
  endforeach()
endforeach()

set(seen)
foreach(download IN LISTS listed)
  if(download IN_LIST seen)
    list(APPEND problems "the README's table names ${download} twice")
  endif()
  list(APPEND seen ${download})
  if(NOT download IN_LIST made)
    list(APPEND problems "the README's table names ${download}, which neither the sources nor a shipped preset makes")
  endif()
endforeach()
foreach(download IN LISTS made)
  if(NOT download IN_LIST listed)
    list(APPEND problems "${made_by_${download}} makes ${download}, which the README's table lacks")
  endif()
endforeach()
list(LENGTH made count)
list(LENGTH listed names)
if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "README.md's table of downloads names ${names} downloads; the sources and the shipped presets make "
          "${count}:\n  ${problems}")
endif()
list(JOIN made ", " made)
message(STATUS "README.md's table of downloads names the ${count} that the sources and the shipped presets make: ${made}")
