# The Windows tests leave the user's home alone: Wine, started as they start
# it, has its home in the build tree, and nothing of Wine's in the user's
# home is newer than the stamp made before the first of them.  Only what
# Wine writes there is looked at, not what a desktop may write beside it.
#   STAMP      made before the first Windows test
#   WINE       the tests' command that starts a Windows program, with "|"
#              between its words
#   WINE_HOME  the home it is to give Wine
string(REPLACE "|" ";" wine "${WINE}")
set(faults)

# Wine names its home to Windows programs in WINEHOMEDIR, as an NT path.
execute_process(COMMAND ${wine} cmd /c echo %WINEHOMEDIR%
  RESULT_VARIABLE rc OUTPUT_VARIABLE seen ERROR_VARIABLE err TIMEOUT 120)
string(STRIP "${seen}" seen)
string(REPLACE "/" "\\" want "\\??\\Z:${WINE_HOME}")
if(NOT rc EQUAL 0 OR NOT seen STREQUAL want)
  list(APPEND faults "Wine's home is '${seen}' (status ${rc}), not ${want}: the runner lost HOME ${err}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/lib/untouched-home.cmake)
if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(home "$ENV{HOME}")
  untouched_home(${STAMP} Wine faults ${home}/.wine ${home}/.cache/wine
    ${home}/.local/share/applications/wine* ${home}/.config/menus/applications-merged/wine*
    ${home}/.local/share/mime/packages/x-wine* ${home}/.local/share/desktop-directories/wine*)
endif()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
