# Run by cpack for an archive, once the files are installed in its folder:
# the archive holds one folder with each file at its top, beside README.md
# and LICENSE, where an installed tree keeps them in bin/ and share/.
set(top ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  if(EXISTS ${top}/${name} AND NOT file STREQUAL name)
    message(FATAL_ERROR "two files named ${name} in the archive")
  endif()
  file(RENAME ${top}/${file} ${top}/${name})
endforeach()
file(GLOB dirs LIST_DIRECTORIES true ${top}/*)
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY ${dir})
    file(REMOVE_RECURSE ${dir})
  endif()
endforeach()
