#!/usr/bin/env bash
# usage: tests/check-deb-installs.sh DEB_DIR WORK_DIR DRIVER IN_ROOT
# The .deb that the packages test left in DEB_DIR, installed as its user
# installs it: with apt, in a fresh minimal root of this Debian release
# (mmdebstrap --variant=minbase, from this machine's mirrors).  There the
# table runs against /usr/bin/marker_check, through IN_ROOT, which starts
# it in the root; then apt removes and purges the package, and the root
# must hold the files it held before, each with the same type, mode, owner
# and contents, apt's and dpkg's own records aside.  Root alone can make
# and enter the root: as any other user it skips, saying why.
set -euo pipefail
if ((EUID != 0)); then
	echo "skipped: installing the .deb in a root of its own needs root (mmdebstrap, chroot): run the tests as root"
	exit 0
fi
self=$(realpath -- "$0")
source "$(dirname "$self")/../scripts/common.sh"
me=check-deb-installs

# What the root holds, one line a file; what apt and dpkg record of what
# they did is theirs.
files() {
	(cd "$1" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt \
		-o -path ./var/log/apt -o -path ./var/log/dpkg.log \) -prune -o -printf '%y %m %u:%g %p\n' | LC_ALL=C sort
	cd "$1" && find . -xdev -type f ! -path './var/lib/dpkg/*' ! -path './var/lib/apt/*' \
		! -path './var/cache/apt/*' ! -path './var/log/apt/*' ! -path ./var/log/dpkg.log -print0 |
		LC_ALL=C sort -z | xargs -0 sha256sum)
}

# Run by mmdebstrap as a hook, with the root made and its /proc, /sys and
# /dev mounted.
if [[ ${1:-} == --in ]]; then
	root=$2 deb=$MARKER_CHECK_DEB work=$MARKER_CHECK_WORK
	files "$root" >"$work/before"
	cp -- "$deb" "$root/tmp/"
	chroot "$root" apt-get install -y -q "/tmp/${deb##*/}" >"$work/install.log" 2>&1 || {
		cat "$work/install.log"
		die "apt-get install /tmp/${deb##*/} failed in the root"
	}
	rm -f -- "$root/tmp/${deb##*/}"
	printf '#!/bin/sh\nexec %q %q "$@"\n' "$MARKER_CHECK_IN_ROOT" "$root" >"$work/emulator"
	chmod 755 "$work/emulator"
	MARKER_CHECK_PROGRAM=/usr/bin/marker_check MARKER_CHECK_EMULATOR=$work/emulator \
		"$MARKER_CHECK_DRIVER" >"$work/table.log" 2>&1 || {
		cat "$work/table.log"
		die "the table failed against the installed /usr/bin/marker_check"
	}
	grep -F "started through: $work/emulator" "$work/table.log"
	grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$work/table.log"
	chroot "$root" apt-get purge -y -q marker-check >"$work/purge.log" 2>&1 || {
		cat "$work/purge.log"
		die "apt-get purge marker-check failed in the root"
	}
	files "$root" >"$work/after"
	diff -u --label before --label "after the purge" "$work/before" "$work/after" ||
		die "the root holds other files after apt purged the package than before it was installed"
	exit 0
fi

(($# == 4)) || die "usage: tests/check-deb-installs.sh DEB_DIR WORK_DIR DRIVER IN_ROOT"
require_commands mmdebstrap:mmdebstrap
debs=("$1"/marker-check_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || die "want one .deb in $1, found: ${debs[*]}"
rm -rf "$2"
mkdir -p "$2"
export MARKER_CHECK_DEB=$(realpath -- "${debs[0]}") MARKER_CHECK_WORK=$(realpath -- "$2")
export MARKER_CHECK_DRIVER=$(realpath -- "$3") MARKER_CHECK_IN_ROOT=$(realpath -- "$4")

# This release's mirrors, as this machine's apt has them.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $release ]] || die "/etc/os-release names no release (VERSION_CODENAME)"
mirrors=()
while read -r uri suite; do
	[[ $suite == "$release" || $suite == "$release"-* ]] || continue
	line="deb $uri $suite main"
	[[ " ${mirrors[*]} " == *" $line "* ]] || mirrors+=("$line")
done < <(host_sources)
((${#mirrors[@]})) || die "found no mirror of $release in this machine's apt sources"
echo "$me: ${MARKER_CHECK_DEB##*/} in a fresh $release root, from: ${mirrors[*]}"
# On the kernel as it is, whatever personality the caller gave: libc6
# refuses to install where uname says 2.6 (setarch --uname-2.6, as
# reprotest varies the kernel), and the root is a user's system.
setarch "$(uname -m)" mmdebstrap --variant=minbase --format=null --customize-hook="bash $(printf %q "$self") --in \"\$1\"" \
	"$release" /dev/null "${mirrors[@]}" </dev/null >"$MARKER_CHECK_WORK/mmdebstrap.log" 2>&1 || {
	tail -n 60 "$MARKER_CHECK_WORK/mmdebstrap.log"
	die "mmdebstrap failed (log: $MARKER_CHECK_WORK/mmdebstrap.log)"
}
grep -E '^(The program is started through|\[  PASSED  \])' "$MARKER_CHECK_WORK/mmdebstrap.log" || :
echo "$me: installed, the table passed against /usr/bin/marker_check, and purged with nothing left"
