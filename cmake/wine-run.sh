#!/bin/sh
# usage: wine-run.sh WINE PREFIX PROGRAM [ARG...]
# Runs a Windows program under Wine in a prefix of the build tree's own.
# Wine's background processes inherit the pipes of whoever starts them and
# hold them open for seconds, so the first call starts a wineserver and the
# prefix's services detached from any pipe (their output goes to PREFIX.log);
# later calls find them running.  The server quits by itself a few seconds
# after its last client.
wine=$1 WINEPREFIX=$2
shift 2
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win64
wineserver=$(dirname "$wine")/wineserver

# Debian's wine64 has no preloader to keep Windows' fixed addresses free, and
# the kernel may start the heap anywhere in the GiB above the loader at
# 0x7d000000.  Now and then the heap covers 0x7ffe0000, Wine cannot map its
# shared user data there and exits 1 before the program starts (silently,
# under WINEDEBUG=-all).  Unrandomized, the heap starts 48 MiB below it.
norandom='setarch -R'

mkdir -p "$WINEPREFIX" || exit
exec 9>"$WINEPREFIX.lock"
flock 9
if "$wineserver" -p5 </dev/null >>"$WINEPREFIX.log" 2>&1 9>&-; then
	# A failed set-up only costs time: the program's own start finishes it.
	$norandom "$wine" wineboot </dev/null >>"$WINEPREFIX.log" 2>&1 9>&- ||
		echo "wine-run.sh: wineboot failed with status $?" >>"$WINEPREFIX.log"
fi
exec 9>&-

$norandom "$wine" "$@"
status=$?
if [ "$status" -ne 0 ] && [ -s "$WINEPREFIX.log" ]; then
	echo "wine-run.sh: status $status; what Wine's set-up printed:" >&2
	cat "$WINEPREFIX.log" >&2
fi
exit "$status"
