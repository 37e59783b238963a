#!/bin/sh
# usage: wine-run.sh WINE PREFIX PROGRAM [ARG...]
# Runs a Windows program under Wine in the given prefix, which build trees
# may share, and becomes it: its status is the program's, and a signal
# reaches Wine.
# Wine's background processes inherit the pipes of whoever starts them and
# hold them open for seconds, so a call that finds no server starts one and
# the prefix's services detached from any pipe (their output goes to
# PREFIX.log); later calls find them running.  The server quits by itself a
# few seconds after its last client.
wine=$1 WINEPREFIX=$2
shift 2
# No Gecko or Mono installer at a prefix's first start, and no menu entries
# or file associations: winemenubuilder would write them into the user's
# home (~/.config/menus, ~/.local/share/applications and others).
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' WINEARCH=win64
wineserver=$(dirname "$wine")/wineserver
log=$WINEPREFIX.log
# Debian's Wine keeps its server's socket in /run/user/UID/wine where that
# exists, and elsewhere in a directory TMPDIR/wine-XXXXXX that it makes once
# and names in PREFIX/wineserver, so that every call finds the same server.
# Wine 10's server and loader then abort ("free(): invalid pointer") when
# TMPDIR is set at all: they free the string secure_getenv returned
# (docs/measurements.md).  So Wine gets no TMPDIR, and uses /tmp.
unset TMPDIR
# The programs are console programs: Wine gets no display, so that it runs
# alike in a desktop session and in none.  Without one, Wine 10 tries
# Wayland, whose library prints an error unless WAYLAND_DISPLAY is a path.
unset DISPLAY
export WAYLAND_DISPLAY="$WINEPREFIX/no-display"
# Where the system has no fontconfig cache (a minimal Debian), fontconfig
# writes one for Wine's fonts into ~/.cache/fontconfig: it goes in the
# prefix instead.
export XDG_CACHE_HOME="$WINEPREFIX/cache"

# Debian's wine64 has no preloader to keep Windows' fixed addresses free, and
# the kernel may start the heap anywhere in the GiB above the loader at
# 0x7d000000.  Now and then the heap covers 0x7ffe0000, Wine cannot map its
# shared user data there and exits 1 before the program starts (silently,
# under WINEDEBUG=-all).  Unrandomized, the heap starts 48 MiB below it.
# Where that is refused (a container's seccomp profile allows personality(2)
# only for a few values), Wine runs randomized, and the first such call for
# a prefix says so.
norandom='setarch -R'
setarch -R true 2>/dev/null || norandom=

mkdir -p "$WINEPREFIX" || exit
exec 9>"$WINEPREFIX.lock"
flock 9
if [ -z "$norandom" ] && [ ! -e "$WINEPREFIX.randomized" ]; then
	: >"$WINEPREFIX.randomized"
	echo "wine-run.sh: setarch -R is refused here, so Wine runs with address-space" \
		"randomization and will now and then exit with status 1 before the program" \
		"starts (about once in 4,500 starts: see docs/testing.md)" >&2
fi
# Each set-up gets a log of its own: a server still running from an earlier
# one keeps writing to the old file, not into this one.
"$wineserver" -p5 </dev/null >"$log.new" 2>&1 9>&-
case $? in
0)
	mv -f "$log.new" "$log"
	# A failed set-up only costs time: the program's own start finishes it.
	$norandom "$wine" wineboot </dev/null >>"$log" 2>&1 9>&- || {
		echo "wine-run.sh: Wine's set-up exited with status $?:" >&2
		cat "$log" >&2
	}
	;;
2)
	rm -f "$log.new" # a server runs, so its set-up is done
	;;
*)
	echo "wine-run.sh: wineserver failed to start:" >&2
	cat "$log.new" >&2
	rm -f "$log.new"
	;;
esac
exec 9>&-
exec $norandom "$wine" "$@"
