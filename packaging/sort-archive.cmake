# Run by cpack once it has made an archive.  cpack takes the members in the
# order the file system lists the folder, which differs from one file system
# to the next; the archive is made again here, as cpack makes it (the same
# writer and format), but with its members sorted by name.
cmake_path(GET CPACK_TEMPORARY_DIRECTORY PARENT_PATH dir)
file(GLOB_RECURSE files RELATIVE ${dir} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT files)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(format paxr)
  set(gzip z)
  if(package MATCHES "\\.zip$")
    set(format zip)
    set(gzip)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar c${gzip}f ${package} --format=${format} -- ${files}
                  WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
