# Sourced by scripts/test-all and scripts/release, in the checkout's top
# directory.

# The Debian packages that scripts/release needs; scripts/test-all needs
# these and more.
release_packages=(
	cmake make g++ libgtest-dev googletest  # each configuration and its table
	dpkg-dev file man-db fakeroot           # packages, man page
	g++-mingw-w64-x86-64-posix wine64       # windows
	musl-tools musl-dev                     # static
	qemu-user g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu
	g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu  # linux-*
	musl-dev:arm64                          # static-aarch64 (not libc6:arm64)
	lld-14 wasi-libc libclang-rt-14-dev-wasm32 nodejs  # wasi
	lintian unzip                           # the downloads
)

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
	local name=$1 bad mend
	((EUID != 0)) && [[ -e build ]] || return 0
	bad=$(find build \( ! -user "$EUID" -o -type d ! -writable \) -print -quit 2>/dev/null || echo build)
	[[ -n $bad ]] || return 0
	bad=${bad%%$'\n'*}
	mend="as root, run: chown -R $(id -u):$(id -g) $PWD/build"
	[[ $(stat -c %u "$bad") != "$EUID" ]] || mend="run: chmod -R u+w $PWD/build"
	echo "$name: $PWD/$bad belongs to $(stat -c %U "$bad"), and $(id -un) cannot write it; $mend" >&2
	exit 1
}

# stop_wine PREFIX waits for the prefix's Wine server, which quits some
# seconds after its last client, so that nothing writes into build/ once a
# run is over; then it removes the server's directory, which Debian's Wine
# keeps in /run/user/UID/wine where that exists and elsewhere in
# /tmp/wine-XXXXXX, named in PREFIX/wineserver.  Wine 10 aborts with TMPDIR
# set (cmake/wine-run.sh), so it gets none.
stop_wine() {
	local prefix=$1 server=/usr/lib/wine/wineserver name dir
	[[ -x $server && -d $prefix ]] || return 0
	env -u TMPDIR WINEPREFIX="$prefix" "$server" -w || :
	name=server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")
	rm -rf "/run/user/$(id -u)/wine/$name"
	dir=$(cat "$prefix/wineserver" 2>/dev/null) || return 0
	[[ $dir =~ ^wine-[[:alnum:]]+$ ]] || return 0
	rm -rf "/tmp/$dir/$name"
	rmdir "/tmp/$dir" 2>/dev/null || : # a copy of the prefix may share it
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
