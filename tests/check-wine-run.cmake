# usage: cmake -DSCRIPT=wine-run.sh -DWORK_DIR=... [-DCONTAINER_SECCOMP=container_seccomp]
#              -P check-wine-run.cmake
# Runs the Wine runner against a stand-in for Wine and fails unless it leaves
# the program's arguments, output and status alone, puts Wine in its own place
# without address randomization and without its lock, and shows a set-up's log
# on standard error only when that set-up fails, a fresh log each time.  The
# caller's TMPDIR, with which Wine 10 aborts, and its display must not reach
# Wine, nor may Wine's menu builder run or its caches go to the user's home.
# Under CONTAINER_SECCOMP, where randomization cannot be turned off, Wine must
# still run, and the runner say so once.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(bin ${WORK_DIR}/bin)
# Like Wine 10's, the stand-ins abort wherever TMPDIR is set.
set(abort [=[[ -z "${TMPDIR+set}" ] || { echo "free(): invalid pointer" >&2; kill -ABRT $$; }]=])
# The stand-in server exits with $SERVER (2: one runs already).
file(WRITE ${bin}/wineserver "#!/bin/sh\n${abort}\n" [=[
echo server
exit "$SERVER"
]=])
# "wineboot" is the set-up, exiting with $BOOT; any other call is the program,
# whose first argument is its status.
file(WRITE ${bin}/wine64 "#!/bin/sh\n${abort}\n" [=[
if [ "$1" = wineboot ]; then
	echo "boot $BOOT"
	exit "$BOOT"
fi
printf '[%s]' "$@"
echo
echo "display ${DISPLAY-none} $WAYLAND_DISPLAY"
echo "cache $XDG_CACHE_HOME"
echo "overrides $WINEDLLOVERRIDES"
echo "parent $(cat /proc/$PPID/comm)"
echo "personality $(cat /proc/self/personality)"
[ -e /proc/$$/fd/9 ] && echo "lock held" || echo "lock free"
exit "$1"
]=])
file(CHMOD ${bin}/wineserver ${bin}/wine64 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# name, server's status, set-up's status, program's status, standard error,
# and "randomized" to run under CONTAINER_SECCOMP
set(cases
  "set-up, then 0|0|0|0||"
  "set-up, then 7|0|0|7||"
  "server running, then 2|2|0|2||"
  "set-up fails|0|3|7|wine-run.sh: Wine's set-up exited with status 3:\nserver\nboot 3\n|"
  "server fails|1|0|0|wine-run.sh: wineserver failed to start:\nserver\n|"
  "set-up again|0|0|2||")
if(CONTAINER_SECCOMP)
  list(APPEND cases
    "randomized|0|0|7||randomized"
    "randomized, server running|2|0|0||randomized"
    "randomized, set-up again|0|0|2||randomized")
endif()
# Where even this test is refused it (in a container), every case runs
# randomized.  The first randomized run says what that costs.
execute_process(COMMAND setarch -R true RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
set(note "wine-run.sh: setarch -R is refused here, so Wine runs with address-space randomization \
and will now and then exit with status 1 before the program starts (about once in 4,500 starts: see docs/testing.md)\n")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 server)
  list(GET case 2 boot)
  list(GET case 3 status)
  list(GET case 4 want_err)
  list(GET case 5 randomized)
  set(run)
  set(personality 00040000)
  if(randomized)
    set(run ${CONTAINER_SECCOMP})
  endif()
  if(randomized OR refused)
    set(personality 00000000)
    set(want_err "${note}${want_err}")
    set(note "")
  endif()
  string(CONCAT want_out "[${status}][a][][b c]\ndisplay none ${WORK_DIR}/prefix/no-display\n"
         "cache ${WORK_DIR}/prefix/cache\n"
         "overrides mscoree,mshtml=;winemenubuilder.exe=d\nparent cmake\npersonality ${personality}\nlock free\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SERVER=${server} BOOT=${boot}
                          TMPDIR=${WORK_DIR} DISPLAY=:0 WAYLAND_DISPLAY=wayland-0 XDG_CACHE_HOME=${WORK_DIR}/home
                          ${run} ${SCRIPT} ${bin}/wine64 ${WORK_DIR}/prefix ${status} a "" "b c"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE got)
  if(NOT got STREQUAL status OR NOT out STREQUAL want_out OR NOT err STREQUAL want_err)
    string(APPEND failed "${name}: status ${got}, want ${status}\n"
           "output:\n${out}want:\n${want_out}errors:\n${err}want:\n${want_err}\n")
  endif()
endforeach()

# The last set-up's log holds that set-up alone.
set(log "(no log)\n")
if(EXISTS ${WORK_DIR}/prefix.log)
  file(READ ${WORK_DIR}/prefix.log log)
endif()
if(NOT log STREQUAL "server\nboot 0\n")
  string(APPEND failed "the last set-up's log holds:\n${log}")
endif()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
