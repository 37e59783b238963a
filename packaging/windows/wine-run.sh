#!/bin/sh
# usage: wine-run.sh [--wine WINE] [--prefix DIR] PROGRAM [ARG...]
# Runs a Windows program under Wine as a native program runs, and becomes
# it: its status is the program's, a signal reaches Wine, and Wine adds
# nothing to its output or standard error.  WINE is the loader: wine64 in
# PATH, else Debian's /usr/lib/wine/wine64 (package wine64; the `wine` of
# the package wine asks for wine32 on standard error).  DIR is the Wine
# prefix, which build trees may share:
# $XDG_DATA_HOME/wineprefixes/marker_check by default,
# ~/.local/share/wineprefixes/marker_check where XDG_DATA_HOME is unset.
# What Wine and this runner keep they keep in DIR, but where /run/user/UID
# exists: there Wine keeps its server's socket, whatever it is told.  A
# failure of the runner's own exits 127 with a message, so that it cannot
# pass for the program's status.
#
# Wine's background processes inherit the pipes of whoever starts them and
# hold them open for seconds, so a call that finds no server starts one and
# the prefix's services detached from any pipe (their output goes to
# DIR/wine-run.log); later calls find them running.  The server quits by
# itself a few seconds after its last client.
fail() {
	echo "wine-run.sh: $*" >&2
	exit 127
}
usage='usage: wine-run.sh [--wine WINE] [--prefix DIR] PROGRAM [ARG...]'
wine= WINEPREFIX=
while [ $# -gt 0 ]; do
	case $1 in
	--wine | --prefix)
		[ $# -ge 2 ] || fail "$usage"
		if [ "$1" = --wine ]; then wine=$2; else WINEPREFIX=$2; fi
		shift 2
		;;
	--) shift; break ;;
	*) break ;;
	esac
done
[ $# -ge 1 ] || fail "$usage"
if [ -z "$wine" ]; then
	wine=$(command -v wine64) || wine=/usr/lib/wine/wine64
	[ -x "$wine" ] || fail "Wine not found: install Debian's package wine64, or name its loader with --wine"
fi
if [ -z "$WINEPREFIX" ]; then
	data=${XDG_DATA_HOME:-${HOME:+$HOME/.local/share}}
	[ -n "$data" ] || fail "no HOME to keep a Wine prefix in: name one with --prefix"
	WINEPREFIX=$data/wineprefixes/marker_check
fi
case $WINEPREFIX in
/*) ;;
*) WINEPREFIX=$PWD/$WINEPREFIX ;; # Wine takes an absolute one only
esac
# No Gecko or Mono installer at a prefix's first start, and no menu entries
# or file associations: winemenubuilder would write them into the user's
# home (~/.config/menus, ~/.local/share/applications and others).
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' WINEARCH=win64
wineserver=$(dirname "$wine")/wineserver
log=$WINEPREFIX/wine-run.log
# Wine 10's server and loader abort ("free(): invalid pointer") when TMPDIR
# is set and /run/user/UID does not exist: they free the string
# secure_getenv returned (docs/measurements.md).  So Wine gets no TMPDIR.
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
# only for a few values), Wine runs randomized, and each set-up's log says
# so: on standard error, a note would be taken for the program's.
norandom='setarch -R' note=
setarch -R true 2>/dev/null || {
	norandom=
	note="wine-run.sh: setarch -R is refused here, so Wine runs with address-space randomization and will now and then exit with status 1 before the program starts"
}

mkdir -p "$WINEPREFIX" || fail "cannot make the Wine prefix $WINEPREFIX"
command exec 9>"$WINEPREFIX/wine-run.lock" || fail "cannot write in the Wine prefix $WINEPREFIX"
flock 9

# Where /run/user/UID does not exist, Debian's Wine keeps its server's
# socket and lock in the directory that DIR/wineserver names, relative to
# /tmp, if that file has mode 0400 and the directory exists.  Else it makes
# a /tmp/wine-XXXXXX, names that there, and leaves it behind with the lock
# when the server quits.  So the file names a directory of the prefix.  A
# server that runs from another directory keeps it until it quits: its
# socket is there only while it runs.
server=$WINEPREFIX/server
named=$(realpath -m --relative-to=/tmp "$server") || fail "cannot name $server from /tmp"
old=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
if [ "$old" != "$named" ]; then
	name=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
	if [ ! -e "/tmp/$old/$name/socket" ]; then
		case $old in
		wine-??????) # the directory Wine made
			rm -rf "/tmp/$old/$name"
			rmdir "/tmp/$old" 2>/dev/null
			;;
		esac
		{ mkdir -p -m 700 "$server" && printf %s "$named" >"$WINEPREFIX/wineserver.new" &&
			chmod 400 "$WINEPREFIX/wineserver.new" &&
			mv -f "$WINEPREFIX/wineserver.new" "$WINEPREFIX/wineserver"; } ||
			fail "cannot name the server's directory in $WINEPREFIX/wineserver"
	fi
fi

# Each set-up gets a log of its own: a server still running from an earlier
# one keeps writing to the old file, not into this one.
{
	[ -z "$note" ] || echo "$note"
	"$wineserver" -p5 </dev/null
} >"$log.new" 2>&1 9>&-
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
