# The Bun and Deno tests leave the user's home alone: Deno keeps its caches
# in the DENO_DIR they give it, in the build tree, and nothing of Deno's or
# Bun's in the user's home (or XDG_CACHE_HOME) is newer than the stamp
# made before the first of them.
#   STAMP  made before the first Bun or Deno test
include(${CMAKE_CURRENT_LIST_DIR}/lib/untouched-home.cmake)
set(faults)
set(places)
if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(home "$ENV{HOME}")
  list(APPEND places ${home}/.cache/deno ${home}/.deno ${home}/.bun ${home}/.cache/bun)
endif()
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  list(APPEND places $ENV{XDG_CACHE_HOME}/deno $ENV{XDG_CACHE_HOME}/bun)
endif()
untouched_home(${STAMP} "Bun or Deno" faults ${places})

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
