# Read by cpack, in a cross build, with `program` set to the built program
# and `readelf` to the cross readelf.
# For each library the program loads, the .deb depends on its Debian package,
# as new as the newest symbol version the program asks of it: what
# dpkg-shlibdeps derives from those packages' symbols files.  A library not
# listed here fails the packaging rather than go unlisted.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# library, its package, the prefix of its symbol versions
set(known "libc.so.6 libc6 GLIBC_")

execute_process(COMMAND ${readelf} -dW ${program} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")  # brackets kept whole in a list
list(TRANSFORM needed REPLACE "^Shared library: \\[(.*)\\]$" "\\1")
execute_process(COMMAND ${readelf} -VW ${program} OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" versions "${versions}")

set(depends)
foreach(library IN LISTS needed)
  set(package)
  foreach(entry IN LISTS known)
    separate_arguments(entry)
    list(GET entry 0 name)
    if(name STREQUAL library)
      list(GET entry 1 package)
      list(GET entry 2 prefix)
    endif()
  endforeach()
  if(NOT package)
    message(FATAL_ERROR "${program} needs ${library}: add its package to ${CMAKE_CURRENT_LIST_FILE}")
  endif()

  # The version needs list each library's versions after its "File:" line.
  set(file)
  set(newest)
  foreach(line IN LISTS versions)
    if(line MATCHES "File: ([^ ]+)")
      set(file ${CMAKE_MATCH_1})
    elseif(file STREQUAL library AND line MATCHES "Name: ${prefix}([0-9.]+) "
           AND CMAKE_MATCH_1 VERSION_GREATER newest)
      set(newest ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(newest)
    string(APPEND package " (>= ${newest})")
  endif()
  list(APPEND depends "${package}")
endforeach()
list(SORT depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
