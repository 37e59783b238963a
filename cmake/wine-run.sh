#!/bin/sh
# usage: wine-run.sh WINE PREFIX PROGRAM [ARG...]
# Runs a Windows program under Wine in a prefix of the build tree's own.
# Wine's background processes inherit the pipes of whoever starts them and
# hold them open for seconds, so the first call starts a wineserver and the
# prefix's services detached from any pipe; later calls find them running.
# The server quits by itself a few seconds after its last client.
set -e
wine=$1 WINEPREFIX=$2
shift 2
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win64
wineserver=$(dirname "$wine")/wineserver

mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX.lock"
flock 9
if "$wineserver" -p5 </dev/null >/dev/null 2>&1 9>&-; then
	"$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
fi
exec 9>&-
exec "$wine" "$@"
