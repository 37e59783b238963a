# The Bun and Deno tests leave the user's home alone: Deno keeps its caches
# in the DENO_DIR they give it, in the build tree, and nothing of Deno's or
# Bun's in the user's home (or XDG_CACHE_HOME) is newer than the stamp
# made before the first of them.
#   STAMP  made before the first Bun or Deno test
set(faults)
set(places)
if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(home "$ENV{HOME}")
  list(APPEND places ${home}/.cache/deno ${home}/.deno ${home}/.bun ${home}/.cache/bun)
endif()
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  list(APPEND places $ENV{XDG_CACHE_HOME}/deno $ENV{XDG_CACHE_HOME}/bun)
endif()
set(written)
foreach(place IN LISTS places)
  if(EXISTS ${place})
    list(APPEND written ${place})
  endif()
endforeach()
if(written)
  execute_process(COMMAND find ${written} -newer ${STAMP} -print
    RESULT_VARIABLE rc OUTPUT_VARIABLE newer ERROR_VARIABLE newer)
  if(NOT rc EQUAL 0 OR newer)
    string(SUBSTRING "${newer}" 0 2000 newer)
    list(APPEND faults "Bun or Deno wrote outside the build tree while the tests ran:\n${newer}")
  endif()
endif()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
