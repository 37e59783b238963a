# untouched_home(<stamp> <who> <list> <place>...) appends to <list> a line
# naming what of the places given (globs, within the user's home or
# XDG_CACHE_HOME) is newer than <stamp>, a file made before the first of the
# tests that <who> runs in.  Only the places those
# programs write are looked at, never what a desktop may write beside them.
function(untouched_home stamp who out)
  file(GLOB written LIST_DIRECTORIES true ${ARGN})
  if(written)
    execute_process(COMMAND find ${written} -newer ${stamp} -print
      RESULT_VARIABLE rc OUTPUT_VARIABLE newer ERROR_VARIABLE newer)
    if(NOT rc EQUAL 0 OR newer)
      string(SUBSTRING "${newer}" 0 2000 newer)  # a Wine prefix holds thousands
      set(${out} ${${out}} "${who} wrote outside the build tree while the tests ran:\n${newer}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
