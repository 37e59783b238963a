# The WASI runtimes' tests leave the user's home alone: nothing that a
# runtime's record says it would write there is newer than the stamp made
# before the first of them (a record that writes elsewhere says where, and
# its tests send it into the build tree).
#   STAMP         made before the first of those tests
#   HOME_PLACES   the places in the user's home, relative to it, "|" between
#   XDG_PLACES    the same in XDG_CACHE_HOME
#   WRITERS       the runtimes that would write there, in words
include(${CMAKE_CURRENT_LIST_DIR}/lib/untouched-home.cmake)
set(faults)
set(places)
string(REPLACE "|" ";" HOME_PLACES "${HOME_PLACES}")
string(REPLACE "|" ";" XDG_PLACES "${XDG_PLACES}")
if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  list(TRANSFORM HOME_PLACES PREPEND "$ENV{HOME}/")
  list(APPEND places ${HOME_PLACES})
endif()
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  list(TRANSFORM XDG_PLACES PREPEND "$ENV{XDG_CACHE_HOME}/")
  list(APPEND places ${XDG_PLACES})
endif()
untouched_home(${STAMP} "${WRITERS}" faults ${places})

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
