# usage: cmake -DSCRIPT=wine-run.sh -DWORK_DIR=... [-DAS_IN_CONTAINER=as_in_container]
#              -P check-wine-run.cmake
# Runs the Wine runner against a stand-in for Wine and fails unless it leaves
# the program's arguments, output and status alone, puts Wine in its own place
# without address randomization and without its lock, and shows a set-up's log
# on standard error only when that set-up fails, a fresh log each time.  The
# caller's TMPDIR, with which Wine 10 aborts, and its display must not reach
# Wine, nor may Wine print its debugging messages, run its menu builder or
# put its caches in the user's home.  Wine must be told to keep its server's
# directory in the prefix, which the runner makes in the user's data
# directory unless told one, and the runner's own files must be in the
# prefix too; a prefix whose server directory is one Wine made in /tmp moves
# into the prefix and leaves nothing there, unless a server still runs from
# it.  Under AS_IN_CONTAINER, where randomization cannot be turned off,
# Wine must still run with the personality it had, and each set-up's log
# say so, standard error only where a set-up fails.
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
# whose first argument is its status.  It shows where Wine would keep its
# server's directory: the one PREFIX/wineserver names, from /tmp.
file(WRITE ${bin}/wine64 "#!/bin/sh\n${abort}\n" [=[
if [ "$1" = wineboot ]; then
	echo "boot $BOOT"
	exit "$BOOT"
fi
printf '[%s]' "$@"
echo
echo "prefix $WINEPREFIX"
echo "server $(cd "/tmp/$(cat "$WINEPREFIX/wineserver")" && pwd -P) $(stat -c %a "$WINEPREFIX/wineserver")"
echo "display ${DISPLAY-none} $WAYLAND_DISPLAY"
echo "cache $XDG_CACHE_HOME"
echo "overrides $WINEDLLOVERRIDES"
echo "debug ${WINEDEBUG-unset}"
echo "parent $(cat /proc/$PPID/comm)"
echo "personality $(cat /proc/self/personality)"
[ -e /proc/$$/fd/9 ] && echo "lock held" || echo "lock free"
exit "$1"
]=])
file(CHMOD ${bin}/wineserver ${bin}/wine64 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Wine names a prefix's server directory after the prefix's device and inode.
function(server_name prefix out)
  execute_process(COMMAND stat -c "%D %i" ${prefix} OUTPUT_VARIABLE ids OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE " " ";" ids "${ids}")
  list(GET ids 0 device)
  list(GET ids 1 inode)
  math(EXPR inode "${inode}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" inode ${inode})
  set(${out} server-${device}-${inode} PARENT_SCOPE)
endfunction()

# name | server's status | set-up's status | program's status | standard
# error | "randomized" to run under AS_IN_CONTAINER | how it is called:
# "" with --wine and --prefix, "home" without --prefix, "data" so with
# XDG_DATA_HOME, "path" without --wine and wine64 in PATH | the prefix's
# server directory before: "" as the last case left it, "tmp" one Wine made
# in /tmp, "tmp running" one from which a server runs
set(cases
  "set-up, then 0|0|0|0||||"
  "set-up, then 7|0|0|7||||"
  "server running, then 2|2|0|2||||"
  "set-up fails|0|3|7|wine-run.sh: Wine's set-up exited with status 3:\n@note@server\nboot 3\n|||"
  "server fails|1|0|0|wine-run.sh: wineserver failed to start:\n@note@server\n|||"
  "a prefix in the user's home|0|0|7|||home|"
  "a prefix in XDG_DATA_HOME|0|0|7|||data|"
  "wine64 in PATH|2|0|7|||path|"
  "a server directory in /tmp|0|0|7||||tmp"
  "a server running from /tmp|2|0|7||||tmp running"
  "set-up again|0|0|2||||")
if(AS_IN_CONTAINER)
  list(APPEND cases
    "randomized|0|0|7||randomized||"
    "randomized, server running|2|0|0||randomized||"
    "randomized, set-up again|0|0|2||randomized||")
endif()
# Where even this test is refused it (in a container), every case runs
# as the randomized ones do, with the personality this test has.  A
# set-up's log then says what that costs.
execute_process(COMMAND setarch -R true RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
file(READ /proc/self/personality own)
string(STRIP "${own}" own)
set(note "wine-run.sh: setarch -R is refused here, so Wine runs with address-space randomization \
and will now and then exit with status 1 before the program starts\n")
set(failed "")
file(MAKE_DIRECTORY ${WORK_DIR}/home ${WORK_DIR}/data)
file(REAL_PATH ${WORK_DIR} real_work)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 server)
  list(GET case 2 boot)
  list(GET case 3 status)
  list(GET case 4 want_err)
  list(GET case 5 randomized)
  list(GET case 6 call)
  list(GET case 7 before)
  set(run)
  set(personality 00040000)
  set(want_note "")
  if(randomized)
    set(run ${AS_IN_CONTAINER})
  endif()
  if(randomized OR refused)
    set(personality ${own})
    set(want_note "${note}")
  endif()
  string(REPLACE "@note@" "${want_note}" want_err "${want_err}")
  set(env SERVER=${server} BOOT=${boot} TMPDIR=${WORK_DIR} DISPLAY=:0 WAYLAND_DISPLAY=wayland-0
          XDG_CACHE_HOME=${WORK_DIR}/home/.cache HOME=${WORK_DIR}/home --unset=XDG_DATA_HOME)
  set(options --wine ${bin}/wine64 --prefix ${WORK_DIR}/prefix)
  set(prefix ${WORK_DIR}/prefix)
  if(call STREQUAL "home")
    set(options --wine ${bin}/wine64)
    set(prefix ${WORK_DIR}/home/.local/share/wineprefixes/marker_check)
  elseif(call STREQUAL "data")
    set(options --wine ${bin}/wine64)
    list(APPEND env XDG_DATA_HOME=${WORK_DIR}/data)
    set(prefix ${WORK_DIR}/data/wineprefixes/marker_check)
  elseif(call STREQUAL "path")
    set(options --prefix ${WORK_DIR}/prefix)
    list(APPEND env PATH=${bin}:$ENV{PATH})
  endif()

  # What Wine made in /tmp for the prefix: its own directory there, holding
  # the server's, with a lock, and a socket while the server runs.
  set(tmp_dir)
  string(REPLACE ${WORK_DIR} ${real_work} server_dir ${prefix}/server)
  if(before)
    execute_process(COMMAND mktemp -d /tmp/wine-XXXXXX OUTPUT_VARIABLE tmp_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    server_name(${prefix} tmp_server)
    file(MAKE_DIRECTORY ${tmp_dir}/${tmp_server})
    file(TOUCH ${tmp_dir}/${tmp_server}/lock)
    cmake_path(GET tmp_dir FILENAME tmp_name)
    file(WRITE ${prefix}/wineserver.tmp "${tmp_name}")
    file(CHMOD ${prefix}/wineserver.tmp PERMISSIONS OWNER_READ)
    file(RENAME ${prefix}/wineserver.tmp ${prefix}/wineserver)
    if(before STREQUAL "tmp running")
      file(TOUCH ${tmp_dir}/${tmp_server}/socket)
      file(REAL_PATH ${tmp_dir} server_dir)
    endif()
  endif()

  string(CONCAT want_out "[${status}][a][][b c]\nprefix ${prefix}\nserver ${server_dir} 400\n"
         "display none ${prefix}/no-display\ncache ${prefix}/cache\n"
         "overrides mscoree,mshtml=;winemenubuilder.exe=d\ndebug -all\nparent cmake\npersonality ${personality}\nlock free\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${run} ${SCRIPT} ${options} ${status} a "" "b c"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE got)
  if(NOT got STREQUAL status OR NOT out STREQUAL want_out OR NOT err STREQUAL want_err)
    string(APPEND failed "${name}: status ${got}, want ${status}\n"
           "output:\n${out}want:\n${want_out}errors:\n${err}want:\n${want_err}\n")
  endif()
  # A set-up's log holds that set-up alone.
  if(server EQUAL 0)
    set(log "(no log)\n")
    if(EXISTS ${prefix}/wine-run.log)
      file(READ ${prefix}/wine-run.log log)
    endif()
    if(NOT log STREQUAL "${want_note}server\nboot ${boot}\n")
      string(APPEND failed "${name}: the set-up's log holds:\n${log}want:\n${want_note}server\nboot ${boot}\n")
    endif()
  endif()
  if(tmp_dir)
    # A server still runs from it: it stays, until a later call finds it gone.
    if(before STREQUAL "tmp" AND EXISTS ${tmp_dir})
      string(APPEND failed "${name}: ${tmp_dir} is still there\n")
    elseif(before STREQUAL "tmp running" AND NOT EXISTS ${tmp_dir}/${tmp_server}/socket)
      string(APPEND failed "${name}: ${tmp_dir} was removed under its server\n")
    endif()
    file(REMOVE_RECURSE ${tmp_dir})
  endif()
endforeach()

# Beside the prefixes, the runner made nothing: the home holds the one
# prefix and the directories above it.
file(GLOB_RECURSE home LIST_DIRECTORIES true RELATIVE ${WORK_DIR} ${WORK_DIR}/home/* ${WORK_DIR}/data/*)
list(FILTER home EXCLUDE REGEX "/wineprefixes/marker_check/")
list(SORT home)
set(want_home data/wineprefixes data/wineprefixes/marker_check home/.local home/.local/share
    home/.local/share/wineprefixes home/.local/share/wineprefixes/marker_check)
file(GLOB beside LIST_DIRECTORIES true RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT beside)
if(NOT home STREQUAL want_home OR NOT beside STREQUAL "bin;data;home;prefix")
  string(APPEND failed "the work directory holds ${beside}, and in the homes ${home}\n")
endif()
# Without a program to run, or a prefix it can make, the runner says so,
# with a status no program gives here.
set(cases "without a program||^wine-run.sh: usage: "
    "a prefix it cannot make|1|^mkdir: .*\nwine-run.sh: cannot make the Wine prefix ${WORK_DIR}/bin/wine64/prefix\n$")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 program)
  list(GET case 2 want_err)
  execute_process(COMMAND ${SCRIPT} --wine ${bin}/wine64 --prefix ${WORK_DIR}/bin/wine64/prefix ${program}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE got)
  if(NOT got EQUAL 127 OR NOT out STREQUAL "" OR NOT err MATCHES "${want_err}")
    string(APPEND failed "${name}: status ${got}, output '${out}', errors '${err}'\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
