# Sourced by the scripts (scripts/, bench/, .ci/run), in the checkout's top
# directory.

# Messages start with the script's name; bench's scripts set me to
# theirs, folder and all.
me=${0##*/}
die() {
	echo "$me: $*" >&2
	exit 1
}

# Stops unless each NAME of its NAME:PACKAGE arguments is a command in PATH.
require_commands() {
	local tool
	for tool; do
		command -v "${tool%%:*}" >/dev/null || die "${tool%%:*} is not in PATH (Debian package: ${tool#*:})"
	done
}

# list_presets all|shipped prints the configurations, one a line in the
# order of CMakePresets.json, which alone lists them: all, or those that
# scripts/release makes a download of (scripts/presets.cmake).
list_presets() {
	case $1 in
	all) cmake -P scripts/presets.cmake ;;
	shipped) cmake -DSHIPPED=ON -P scripts/presets.cmake ;;
	*) die "list_presets: all or shipped, not '$1'" ;;
	esac
}

# The Debian packages that scripts/release needs; scripts/test-all needs
# these and more.  Each name means the same on Debian 12 and 13: clang, lld
# and libclang-rt-dev-wasm32 without a version are that release's default
# clang (14 on 12, 19 on 13), as cmake/wasi.cmake expects.
release_packages=(
	cmake make g++ libgtest-dev googletest  # each configuration and its table
	dpkg-dev file man-db fakeroot           # packages, man page
	g++-mingw-w64-x86-64-posix wine64       # windows
	musl-tools musl-dev                     # static
	qemu-user g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu
	g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu  # linux-*
	musl-dev:arm64                          # static-aarch64 (not libc6:arm64)
	clang lld wasi-libc libclang-rt-dev-wasm32 nodejs  # wasi; clang also test-all's clang
	lintian unzip                           # the downloads
)
# Debian 13 only (and later): Debian 12 has no WasmEdge, so there the wasi
# table's WasmEdge cases skip and say why.
debian_release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID%%.*}")
if [[ ${debian_release:-13} != 12 ]]; then  # testing and sid have no VERSION_ID
	release_packages+=(wasmedge)            # wasi: the table under WasmEdge
fi

# Prints those of its arguments that are not installed, one a line.  A
# package whose triggers are still pending is installed all the same.
missing_packages() {
	local p line found installed=()
	while read -r line; do
		installed+=("${line#* }")
	done < <(dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture}\n' "$@" 2>/dev/null |
		grep -E '^(installed|triggers-pending|triggers-awaited) ')
	for p; do
		found=false
		for line in "${installed[@]}"; do
			# Unqualified, a package may be installed for any architecture.
			[[ $line == "$p" || $p != *:* && $line == "$p":* ]] && found=true
		done
		$found || echo "$p"
	done
}

# Stops unless build/ is this user's to write: a tree that another user
# (root, say) left there would fail a run halfway, beside that user's old
# logs.  Files may be read-only (Wine's are), directories not.
require_writable_build() {
	local bad mend
	((EUID != 0)) && [[ -e build ]] || return 0
	bad=$(find build \( ! -user "$EUID" -o -type d ! -writable \) -print -quit 2>/dev/null || echo build)
	[[ -n $bad ]] || return 0
	bad=${bad%%$'\n'*}
	mend="as root, run: chown -R $(id -u):$(id -g) $PWD/build"
	[[ $(stat -c %u "$bad") != "$EUID" ]] || mend="run: chmod -R u+w $PWD/build"
	die "$PWD/$bad belongs to $(stat -c %U "$bad"), and $(id -un) cannot write it; $mend"
}

# stop_wine PREFIX waits for the prefix's Wine server, which quits some
# seconds after its last client, so that nothing writes into build/ once a
# run is over.  Debian's Wine keeps the server's directory in
# /run/user/UID/wine where that exists, and elsewhere in the one that
# PREFIX/wineserver names from /tmp: the runner names one in the prefix
# (packaging/windows/wine-run.sh), Wine itself a /tmp/wine-XXXXXX.  What
# is outside the prefix goes.  Wine 10 aborts with TMPDIR set, so it gets
# none.
stop_wine() {
	local prefix=$1 server=/usr/lib/wine/wineserver name named dir
	[[ -x $server && -d $prefix ]] || return 0
	name=server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")
	named=$(cat "$prefix/wineserver" 2>/dev/null) || named=
	if [[ -d /run/user/$(id -u) ]]; then
		dir=/run/user/$(id -u)/wine/$name
	elif [[ -n $named ]]; then
		dir=/tmp/$named/$name
	else
		return 0
	fi
	# Without a server's directory no server runs, and wineserver -w would
	# only make one.
	[[ -d $dir ]] || return 0
	env -u TMPDIR WINEPREFIX="$prefix" "$server" -w || :
	if [[ $dir == /run/user/* ]]; then
		rm -rf "$dir"
	elif [[ $named =~ ^wine-[[:alnum:]]+$ ]]; then
		rm -rf "$dir"
		rmdir "/tmp/$named" 2>/dev/null || : # a copy of the prefix may share it
	fi
}

# Waits while this shell has as many jobs running as it may use CPUs.  Each
# job builds and tests with 8 jobs of its own; on a machine loaded far past
# that, a test's child can be starved past the driver's 20 s deadline for a
# hang (Node took 14 to 20 s to start a module on 2 CPUs running every
# configuration at once).
wait_for_a_cpu() {
	while (($(jobs -pr | wc -l) >= $(nproc))); do
		wait -n || :
	done
}

# Each background job runs in a process group of its own (job control, set
# -m, which needs no terminal), so that one signal reaches all it started:
# builds, compilers, tests, Wine.  end_jobs ends every group still there and
# waits for them, 10 s at most before SIGKILL.  on_signals makes SIGINT,
# SIGTERM and SIGHUP to the script alone end them too, and the script with
# 128 + the signal's number; the EXIT trap should call end_jobs as well.
end_jobs() {
	local pids pid i alive
	pids=$(jobs -p)
	[[ -n $pids ]] || return 0
	for pid in $pids; do kill -TERM -- "-$pid" 2>/dev/null || :; done
	for ((i = 0; i < 100; i++)); do
		alive=false
		for pid in $pids; do
			! kill -0 -- "-$pid" 2>/dev/null || alive=true
		done
		$alive || return 0
		sleep 0.1
	done
	for pid in $pids; do kill -KILL -- "-$pid" 2>/dev/null || :; done
}
on_signals() {
	set -m
	trap 'end_jobs; exit 130' INT
	trap 'end_jobs; exit 143' TERM
	trap 'end_jobs; exit 129' HUP
}
# Runs a command as a job of its own and waits for it: a signal to the
# script is handled at once, not when a command in the foreground is done,
# and ends the command with the rest.  Its standard input is /dev/null, as
# a job in the background may not read the terminal.
in_job() {
	"$@" </dev/null &
	wait "$!"
}
