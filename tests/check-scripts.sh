#!/usr/bin/env bash
# usage: tests/check-scripts.sh SOURCE_DIR WORK_DIR
# Runs scripts/release and scripts/test-all, up to where they would start to
# build, in a small git checkout of their own that holds only the scripts:
# the same sources and date whoever runs them, through a symlink or not; a
# stop that says why and what to run where git cannot read the checkout or
# build/ is not writable; and no result of an earlier run shown as this
# one's.  Run as root, the checkout belongs to nobody, as a user's clone
# would, and root's runs are checked against nobody's (where nobody can
# reach it).
# Exits 77 (skipped) where scripts/test-all would first install packages.
set -euo pipefail
source_dir=$1 work=$2
unset MARKER_CHECK_WINEPREFIX SOURCE_DATE_EPOCH
rm -rf "$work"
repo=$work/repo
mkdir -p "$repo" "$work/tmp"
work=$(realpath "$work") repo=$(realpath "$repo")
# The checkout that holds WORK_DIR is not the fixture's.
export TMPDIR=$work/tmp GIT_CEILING_DIRECTORIES=$work
cp -r "$source_dir/scripts" "$source_dir/cmake" "$source_dir/CMakeLists.txt" "$source_dir/CMakePresets.json" "$repo/"
mkdir -p "$repo/tests" "$repo/packaging"
cp "$source_dir/packaging/download-name.cmake" "$repo/packaging/"
cp -r "$source_dir/tests/wasi-runtimes" "$repo/tests/"
git -C "$repo" init -q
git -C "$repo" add -A
GIT_AUTHOR_DATE=@1700000000 GIT_COMMITTER_DATE=@1700000000 \
	git -C "$repo" -c user.name=test -c user.email=test@example.invalid commit -q -m fixture
ln -s repo "$work/link"

# As root, the checkout is nobody's, where nobody can reach it (not below a
# directory of mode 700, as mktemp makes).
owner=$(id -un) across=false
if ((EUID == 0)); then
	chown -R nobody: "$work"
	if runuser -u nobody -- test -r "$repo/CMakeLists.txt"; then
		owner=nobody across=true
	else
		chown -R root: "$work"
		echo "nobody cannot reach $repo: the cases across users are left out"
	fi
fi
# Runs a command as the checkout's owner, in the directory given first.
as_owner() {
	local dir=$1
	shift
	if $across; then
		runuser -u "$owner" -- env -C "$dir" "$@"
	else
		env -C "$dir" "$@"
	fi
}

# npm is a stand-in that installs the runtime its folder's package.json
# depends on as a script that says its name and version, and a second line,
# and notes where it ran and how.
mkdir -p "$work/npm"
cat >"$work/npm/npm" <<'NPM'
#!/bin/sh
echo "$PWD: npm $*" >>"${0%/*}/calls"
name=$(sed -n 's/^ *"\([^"]*\)": "[^"]*"$/\1/p' package.json)
mkdir -p node_modules/.bin
printf '#!/bin/sh\necho "%s 9.8.7 (stand-in)"\necho more\n' "$name" >"node_modules/.bin/$name"
chmod 755 "node_modules/.bin/$name"
NPM
# What test-all installs: a folder, title and program a line.
npm_runtimes=$(cmake -DLIST=npm -P "$source_dir/scripts/wasi-runtimes.cmake")
chmod -R a+rwX "$work/npm"
chmod 755 "$work/npm/npm"
export PATH=$work/npm:$PATH

# fake_cmake DIR writes DIR/cmake, a stand-in for the builds, from standard
# input; it leaves reading the configurations (cmake -P) to the real one.
real_cmake=$(command -v cmake)
fake_cmake() {
	mkdir -p "$1"
	{
		printf '#!/bin/sh\ncase " $* " in *" -P "*) exec %s "$@" ;; esac\n' "$real_cmake"
		cat
	} >"$1/cmake"
	chmod 755 "$1/cmake"
	chmod a+rx "$1"
}

failed=0
out=
# run NAME STATUS DIR COMMAND...: runs COMMAND (as_owner or not) in DIR;
# STATUS is 0 or "fails".
run() {
	local name=$1 want=$2 status=0
	shift 2
	out=$("$@" 2>&1) || status=$?
	if [[ $want == 0 && $status != 0 || $want == fails && $status == 0 ]]; then
		echo "$name: status $status, want $want; output:"
		echo "$out"
		failed=1
	fi
}
# expect NAME REGEX: the last run's output must match.
expect() {
	grep -qE -- "$2" <<<"$out" || {
		echo "$1: want /$2/ in:"
		echo "$out"
		failed=1
	}
}
# expect_line NAME LINE: the last run's output must hold LINE.
expect_line() {
	grep -qxF -- "$2" <<<"$out" || {
		echo "$1: want the line '$2' in:"
		echo "$out"
		failed=1
	}
}
# refuse NAME REGEX: the last run's output must not match.
refuse() {
	! grep -qE -- "$2" <<<"$out" || {
		echo "$1: want no /$2/ in:"
		echo "$out"
		failed=1
	}
}

# A file of the owner's may be read-only, as Wine's are.
as_owner "$repo" mkdir -p build/wineprefix
as_owner "$repo" sh -c 'echo wine-X >build/wineprefix/wineserver && chmod 400 build/wineprefix/wineserver'
run "test-all --dry-run" 0 as_owner "$repo" scripts/test-all --dry-run
if grep -q '^test-all: missing Debian packages' <<<"$out"; then
	echo "skipped: scripts/test-all would first install packages:"
	echo "$out"
	exit 77
fi
expect "test-all --dry-run" "would build and test, as $owner in $repo:"

# What the downloads are made of, and dated by: one line.
sources='^release: commit [0-9a-f]{40}, sources [0-9a-f]{64}, dated 1700000000 \(the commit.s time\)$'
run "release" 0 as_owner "$repo" scripts/release --dry-run
expect "release" "$sources"
line=$(grep '^release: commit' <<<"$out")
for dir in "$work/link" "$work"; do
	run "release through a symlink, from $dir" 0 as_owner "$dir" "$work/link/scripts/release" --dry-run
	expect_line "release through a symlink, from $dir" "$line"
	refuse "release through a symlink, from $dir" 'uncommitted|no-git'
done
# An in-source build tree is untracked, not a change.
as_owner "$repo" mkdir out
as_owner "$repo" touch out/CMakeCache.txt
run "release beside untracked files" 0 as_owner "$repo" scripts/release --dry-run
expect_line "release beside untracked files" "$line"
refuse "release beside untracked files" 'uncommitted'
as_owner "$repo" sh -c 'echo >>CMakeLists.txt'
run "release beside an edit" 0 as_owner "$repo" scripts/release --dry-run
expect_line "release beside an edit" "$line"
expect "release beside an edit" 'uncommitted changes are left out'
run "release --from-trees beside an edit" fails as_owner "$repo" scripts/release --from-trees --dry-run
expect "release --from-trees beside an edit" \
	'^release: uncommitted changes to tracked files: .*run scripts/release without --from-trees'
as_owner "$repo" git checkout -q CMakeLists.txt

# The trees already built, packed only where each is this checkout's, was
# configured with the release's date, and a build leaves its program as it
# was.  Here the one tree is a cache and a program, and cmake a stand-in
# that rebuilds the program or not.
fake_cmake "$work/stale" <<'STALE'
[ "$1 $2 $3" = "--build --preset release" ] && [ -n "$REBUILD" ] && echo new >build/release/marker_check
exit 0
STALE
tree=$repo/build/release
for case in "no tree|no tree $tree: build it first" \
	"a tree of another checkout|elsewhere 1700000000|$tree is not a tree of $repo$" \
	"a tree of another date|here 1699999999|$tree was configured with another SOURCE_DATE_EPOCH than 1700000000;" \
	"a tree not up to date|here 1700000000 REBUILD|$tree was not up to date with the sources: a build changed its program;" \
	"an up-to-date tree|here 1700000000|^release: $tree is up to date$"; do
	IFS='|' read -r name made want <<<"$case"
	[[ -n $want ]] || want=$made made=
	# The tree's checkout is named, not given: the path may hold blanks.
	read -r home epoch rebuild <<<"$made"
	case $home in here) home=$repo ;; elsewhere) home=/elsewhere ;; esac
	as_owner "$repo" rm -rf build/release
	if [[ -n $home ]]; then
		as_owner "$repo" mkdir -p build/release
		as_owner "$repo" sh -c 'printf "CMAKE_HOME_DIRECTORY:INTERNAL=%s\nMARKER_CHECK_SOURCE_DATE_EPOCH:INTERNAL=%s\n" \
			"$1" "$2" >build/release/CMakeCache.txt && echo old >build/release/marker_check' sh "$home" "$epoch"
	fi
	run "release --from-trees, $name" fails as_owner "$repo" env PATH="$work/stale:$PATH" REBUILD="$rebuild" \
		scripts/release --from-trees
	expect "release --from-trees, $name" "$want"
	[[ $name == "an up-to-date tree" ]] || refuse "release --from-trees, $name" 'is up to date$'
	[[ $name != "an up-to-date tree" ]] || refuse "release --from-trees, $name" 'not a tree|another SOURCE|not up to date'
done
as_owner "$repo" rm -rf build/release build/dist build/release-work

# Outside git, only when asked.
as_owner "$work" cp -r repo plain
as_owner "$work/plain" rm -rf .git
run "release outside git" fails as_owner "$work/plain" scripts/release --dry-run
expect "release outside git" '^release: .* is not a git checkout; .*run: scripts/release --no-git$'
run "release --no-git" 0 as_owner "$work/plain" scripts/release --dry-run --no-git
expect "release --no-git" '^release: the directory as it is \(--no-git\), sources [0-9a-f]{64}, dated [0-9]+ \(the mtime of CMakeLists.txt\)$'

if $across; then
	# Root's git refuses another user's checkout: a stop, never another mode.
	run "release as root" fails env -C "$repo" HOME="$work/home" scripts/release --dry-run
	expect "release as root" "git config --global --add safe.directory $repo"
	refuse "release as root" 'no-git\)|dated'
	mkdir -p "$work/home"
	HOME=$work/home git config --global --add safe.directory "$repo"
	# Nor will Wine run in nobody's prefix.
	run "release as root beside nobody's Wine prefix" fails env -C "$repo" HOME="$work/home" scripts/release --dry-run
	expect "release as root beside nobody's Wine prefix" "belongs to $owner, and Wine runs only in one's own: run scripts/release as $owner$"
	refuse "release as root beside nobody's Wine prefix" '^release: commit'
	mv "$repo/build/wineprefix" "$work/wineprefix"
	run "release as root, once git trusts the checkout" 0 env -C "$repo" HOME="$work/home" scripts/release --dry-run
	expect_line "release as root, once git trusts the checkout" "$line"
	mv "$work/wineprefix" "$repo/build/wineprefix"
	# test-all as root builds as the owner, whether it is called by a
	# relative name or not.
	for dir in "$repo" "$repo/scripts"; do
		run "test-all as root from $dir" 0 env -C "$dir" "$repo/scripts/test-all" --dry-run
		expect "test-all as root from $dir" "building as $owner, who owns the checkout"
		expect "test-all as root from $dir" "would build and test, as $owner in"
	done
	run "./test-all as root from scripts" 0 env -C "$repo/scripts" ./test-all --dry-run
	expect "./test-all as root from scripts" "would build and test, as $owner in"
fi

# A build/ the owner cannot write, with an earlier run's logs in it: found
# before anything starts, with the command that mends it.  Root can write
# anything.
as_owner "$repo" mkdir -p build/logs
as_owner "$repo" sh -c 'echo "100% tests passed, 0 tests failed out of 647" >build/logs/release.log'
if $across || ((EUID != 0)); then
	if $across; then
		chown -R root: "$repo/build"
		mend='as root, run: chown -R [0-9]+:[0-9]+'
	else
		chmod a-w "$repo/build/logs"
		mend='run: chmod -R u\+w'
	fi
	for script in test-all release; do
		run "$script with an unwritable build/" fails as_owner "$repo" scripts/$script
		expect "$script with an unwritable build/" "^$script: .* cannot write it; $mend $repo/build$"
		refuse "$script with an unwritable build/" 'passed|release: commit'
	done
	if $across; then
		run "test-all as root with an unwritable build/" fails env -C "$repo" scripts/test-all
		expect "test-all as root with an unwritable build/" "^test-all: .* cannot write it; $mend $repo/build$"
		refuse "test-all as root with an unwritable build/" 'passed|release: commit'
		chown -R "$owner:" "$repo/build"
	else
		chmod u+w "$repo/build/logs"
	fi
fi

# Each run's logs and summary are its own.  Here nothing can build, so
# every configuration, all of CMakePresets.json's in its order, fails at once.
mapfile -t presets < <(cd "$repo" && source scripts/common.sh && list_presets all)
run "test-all after an earlier run" fails as_owner "$repo" scripts/test-all
expect "test-all after an earlier run" '^tests: 0 passed, 0 failed, 0 skipped$'
expect_line "test-all after an earlier run" \
	"test-all: ${#presets[@]} of ${#presets[@]} configurations ran no test, and are not in the counts: ${presets[*]}"
refuse "test-all after an earlier run" 'out of 647|100% tests passed'

# Where packages are missing, test-all prints one command that installs
# them all and works pasted as it stands: sudo sh -c '…' for a member of
# group sudo, else su -c '…', and installs on its own a package whose
# tests skip without it.  Here dpkg-query is a stand-in that hides two
# installed packages, hyperfine and such a one, libc6:s390x; the
# stand-ins for sudo and su run a command as "root"
# (MARKER_CHECK_AS_ROOT set), and those for apt-get and dpkg refuse to run
# without it, as the real ones do.  Another id -Gn puts the user in group
# sudo, or takes the user out of it, whichever groups the user has here.
stand=$work/as-root
mkdir -p "$stand/hide" "$stand/bin" "$stand/sudoer" "$stand/other"
real_dpkg_query=$(command -v dpkg-query) real_dpkg=$(command -v dpkg) real_id=$(command -v id)
printf '#!/bin/sh\n"%s" "$@" | sed "/ hyperfine:/d; / libc6:s390x$/d"\n' "$real_dpkg_query" >"$stand/hide/dpkg-query"
cat >"$stand/bin/dpkg" <<DPKG
#!/bin/sh
[ "\$1" = --add-architecture ] || exec "$real_dpkg" "\$@"
[ -n "\$MARKER_CHECK_AS_ROOT" ] || { echo "dpkg: error: requested operation requires superuser privilege" >&2; exit 2; }
echo "dpkg \$*" >>"\$MARKER_CHECK_ROOT_LOG"
DPKG
cat >"$stand/bin/apt-get" <<'APT'
#!/bin/sh
if [ -z "$MARKER_CHECK_AS_ROOT" ]; then
	echo "E: Could not open lock file /var/lib/apt/lists/lock - open (13: Permission denied)" >&2
	exit 100
fi
echo "apt-get $*" >>"$MARKER_CHECK_ROOT_LOG"
if [ "$1" != update ] && [ -n "$MARKER_CHECK_APT_FAILS" ]; then
	echo "E: Unable to locate package hyperfine" >&2
	exit 100
fi
APT
cat >"$stand/bin/sudo" <<'SUDO'
#!/bin/sh
echo "sudo $*" >>"$MARKER_CHECK_ROOT_LOG"
MARKER_CHECK_AS_ROOT=1 exec "$@"
SUDO
cat >"$stand/bin/su" <<'SU'
#!/bin/sh
[ "$1" = -c ] && [ $# = 2 ] || { echo "su: this stand-in takes -c COMMAND" >&2; exit 1; }
echo "su -c $2" >>"$MARKER_CHECK_ROOT_LOG"
MARKER_CHECK_AS_ROOT=1 exec sh -c "$2"
SU
printf '#!/bin/sh\n[ "$1" = -Gn ] || exec "%s" "$@"\necho "$("%s" -Gn | tr " " "\\n" | grep -vx sudo | tr "\\n" " ")%s"\n' \
	"$real_id" "$real_id" sudo >"$stand/sudoer/id"
printf '#!/bin/sh\n[ "$1" = -Gn ] || exec "%s" "$@"\n"%s" -Gn | tr " " "\\n" | grep -vx sudo | tr "\\n" " "\n' \
	"$real_id" "$real_id" >"$stand/other/id"
chmod 755 "$stand/hide/dpkg-query" "$stand/bin/dpkg" "$stand/bin/apt-get" "$stand/bin/sudo" "$stand/bin/su" \
	"$stand/sudoer/id" "$stand/other/id"
chmod a+rwx "$stand"
export MARKER_CHECK_ROOT_LOG=$stand/log
if $across || ((EUID != 0)); then
	for case in "su|$stand/other:$stand/hide:$stand/bin|su -c '" "sudo|$stand/sudoer:$stand/hide:$stand/bin|sudo sh -c '"; do
		IFS='|' read -r form path want <<<"$case"
		name="test-all where a package is missing, for a user of $form"
		run "$name" fails as_owner "$repo" env PATH="$path:$PATH" scripts/test-all --dry-run
		expect_line "$name" 'test-all: missing Debian packages (1): hyperfine'
		line=$(sed -n '/^This one command installs them, as root:$/{n;s/^  //p;}' <<<"$out")
		if [[ $line != "$want"*"apt-get update "*" && apt-get install -y "*" hyperfine'" ]]; then
			echo "$name: want the line ${want}… apt-get update … && apt-get install -y … hyperfine' after the one that says so, in:"
			echo "$out"
			failed=1
		fi
		rm -f "$stand/log"
		run "$name: that line, pasted" 0 as_owner "$repo" env PATH="$path:$PATH" bash -c "$line"
		out=$(cat "$stand/log" 2>/dev/null || :)
		expect "$name: that line, pasted" "^$form "
		expect "$name: that line, pasted" '^apt-get update '
		expect "$name: that line, pasted" '^apt-get install -y .* hyperfine$'
		# A package whose tests skip without it, on its own.
		expect "$name: that line, pasted" '^apt-get install -y .* libc6:s390x=[^ ]+$'
	done
fi

# As root, an install that apt refuses stops with test-all's own words.
if ((EUID == 0)); then
	run "test-all as root where apt fails" fails env -C "$repo" PATH="$stand/hide:$stand/bin:$PATH" \
		MARKER_CHECK_AS_ROOT=1 MARKER_CHECK_APT_FAILS=1 scripts/test-all
	expect "test-all as root where apt fails" '^test-all: failed: apt-get install exited with status 100, so nothing was built'
	refuse "test-all as root where apt fails" 'building as|would build'
fi

# After the tests, whatever stops test-all is named on its own failed line.
# Every configuration passes here (a cmake that only says so), and so do
# the downloads (a stand-in scripts/release); the fixture has no bench/run,
# and then one that leaves a file in TMPDIR.
fake_cmake "$work/pass" <<<'echo "100% tests passed, 0 tests failed out of 1"'
cp -p "$repo/scripts/release" "$work/release"
printf '#!/bin/sh\necho "release: the table passed"\n' >"$repo/scripts/release"
run "test-all without a benchmark" fails as_owner "$repo" env PATH="$work/pass:$PATH" scripts/test-all
expect_line "test-all without a benchmark" "tests: ${#presets[@]} passed, 0 failed, 0 skipped"
expect "test-all without a benchmark" '^test-all: failed: the benchmark, bench/run --quick, exited with status 127'
refuse "test-all without a benchmark" 'same bytes'  # the release claimed no second build
as_owner "$repo" mkdir bench
printf '#!/bin/sh\n: >"$TMPDIR/left"\n' >"$repo/bench/run"
chmod 755 "$repo/bench/run"
run "test-all whose benchmark leaves a file" fails as_owner "$repo" env PATH="$work/pass:$PATH" scripts/test-all
expect_line "test-all whose benchmark leaves a file" "test-all: failed: left in the temporary directory:"
expect_line "test-all whose benchmark leaves a file" "build/tmp/left"
refuse "test-all whose benchmark leaves a file" 'test-all: passed'

# A run that passes says when each stage starts and ends, and how long it
# took; it is never quiet for long (1 s here); and it ends with a summary
# of a screen at most: each configuration's counts, why tests skipped,
# where the logs are, which second build the release made.  Each
# configuration here is a real ctest run of a small project in its tree,
# two of whose tests skip, saying why: one for the same reason everywhere,
# one for one of six, one more than the summary has lines for.  The last
# configuration takes 4 s, and runs alone at the end.  The runtimes from
# npm were installed by the first run above, through npm, with its cache in
# build/npm, and are not again.
printf '#!/bin/sh\n' >"$repo/bench/run"
again="on a tmpfs, whose directories list newest first, as disorderfs cannot mount here"
printf '#!/bin/sh\necho "release: a second build elsewhere, %s, gave the same bytes"\n' "$again" >"$repo/scripts/release"
mkdir -p "$work/mini"
cat >"$work/mini/CMakeLists.txt" <<'MINI'
cmake_minimum_required(VERSION 3.25)
project(mini NONE)
enable_testing()
add_test(NAME works COMMAND sh -c "[ \"$PRESET\" != \"$SLOW\" ] || sleep 4")
add_test(NAME lacks_a_tool COMMAND sh -c "echo 'skipped: no frobnicator here'")
add_test(NAME lacks_a_widget COMMAND sh -c "echo \"skipped: no widget $WIDGET\"")
set_tests_properties(lacks_a_tool lacks_a_widget PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
MINI
fake_cmake "$work/mini/bin" <<MINI
[ "\$1" = --workflow ] || exit 0
rm -rf "build/\$3" && "$real_cmake" -S "$work/mini" -B "build/\$3" >/dev/null && cd "build/\$3" &&
	PRESET=\$3 WIDGET=\$(printf '%s\\n' \$WIDGETS | sed -n "s/^\$3://p") exec ctest
MINI
chmod -R a+rX "$work/mini"
slow=${presets[${#presets[@]} - 1]}  # started last, it runs alone at the end
widgets=()
for ((i = 0; i < ${#presets[@]}; i++)); do widgets+=("${presets[i]}:$((i < 6 ? i : 0))"); done
run "test-all that passes" 0 as_owner "$repo" env PATH="$work/mini/bin:$PATH" MARKER_CHECK_QUIET_SECONDS=1 SLOW="$slow" \
	WIDGETS="${widgets[*]}" scripts/test-all
for preset in "${presets[@]}"; do
	expect_line "test-all that passes" "test-all: $preset: started"
	expect "test-all that passes" "^test-all: $preset: passed in [0-9]+ s$"
	expect_line "test-all that passes" "  $(printf '%-16s' "$preset") 1 passed, 0 failed, 2 skipped"
done
expect "test-all that passes" "^test-all: still at work after [0-9]+ s: $slow \\([0-9]+ s\\)\$"
expect "test-all that passes" '^test-all: the downloads: passed in [0-9]+ s$'
expect "test-all that passes" '^test-all: the benchmark: passed in [0-9]+ s$'
expect_line "test-all that passes" "  skipped          lacks_a_tool and $((${#presets[@]} - 1)) more (${presets[*]}): no frobnicator here"
expect_line "test-all that passes" "  skipped          1 more reason, in the logs"
expect "test-all that passes" "^  downloads        .*, and a second build elsewhere, $again, gave the same bytes\$"
versions=$(cut -f 2 <<<"$npm_runtimes" | sed 's/$/ 9.8.7 (stand-in)/' | sed '$!s/$/,/' | paste -sd ' ' | sed 's/,\([^,]*\)$/ and\1/')
[[ -z $npm_runtimes ]] ||
	expect_line "test-all that passes" "test-all: $versions, as tests/wasi-runtimes pins them, already in build/npm"
expect_line "test-all that passes" "tests: ${#presets[@]} passed, 0 failed, $((2 * ${#presets[@]})) skipped"
summary=$(sed -n '/^test-all: the summary, after [0-9]* s; the logs are in build\/logs\/$/,$p' <<<"$out")
if [[ $(tail -n 1 <<<"$out") != "test-all: passed" || $(wc -l <<<"$summary") -gt 25 ]]; then
	echo "test-all that passes: want a summary of 25 lines at most, its last 'test-all: passed', in:"
	echo "$out"
	failed=1
fi
out=$(cat "$work/npm/calls" 2>/dev/null || true)
for folder in $(cut -f 1 <<<"$npm_runtimes"); do
	expect_line "npm, run by test-all" "$repo/build/npm/$folder: npm ci --cache $repo/build/npm/cache --no-audit --no-fund --no-update-notifier"
done
if [[ $(grep -c . <<<"$out") != $(grep -c . <<<"$npm_runtimes") ]]; then
	echo "npm, run by test-all: want it run once in each folder, for the first run, not:"
	echo "$out"
	failed=1
fi
rm -rf "$repo/bench"
cp -p "$work/release" "$repo/scripts/release"

# release --check names, on its last line, the second build that ran: where
# disorderfs mounts, else on a tmpfs, else beside the first.  Builds, tests
# and examples are stand-ins that pack one tarball per configuration, the
# same bytes under any umask; disorderfs one that mounts nothing or fails,
# mktemp one that finds no room in /dev/shm.
mkdir -p "$work/packs"
cat >"$work/packs/ctest" <<'CTEST'
#!/bin/sh
[ "$3 $4" = "-R ^packages\$" ] || { echo "100% tests passed, 0 tests failed out of 1"; exit 0; }
dir=build/$2/tests/packages
mkdir -p "$dir/$2-pack" && echo "$2" >"$dir/$2-pack/marker_check" &&
	tar -C "$dir" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX -cf - "$2-pack" |
	gzip -n >"$dir/$2-pack.tar.gz"
CTEST
fake_cmake "$work/packs" <<<'exit 0'
for how in mounts fails; do
	mkdir -p "$work/disorderfs-$how"
	printf '#!/bin/sh\n%s\n' "$([[ $how == mounts ]] && echo 'exit 0' || echo 'echo "fuse: device not found" >&2; exit 1')" \
		>"$work/disorderfs-$how/disorderfs"
done
mkdir -p "$work/no-shm"
printf '#!/bin/sh\ncase " $* " in *" /dev/shm "*) exit 1 ;; esac\nexec %s "$@"\n' "$(command -v mktemp)" >"$work/no-shm/mktemp"
printf '#!/bin/sh\nexit 0\n' >"$work/packs/lintian"
chmod -R a+rx "$work/packs" "$work"/disorderfs-* "$work/no-shm"
as_owner "$repo" mkdir -p tests
as_owner "$repo" sh -c 'printf "#!/bin/sh\necho \"examples: 1 ran, 0 skipped, 0 failed\"\n" >tests/run-examples.sh'
# Debian's packages too: the commit's debian/, and a build-deb that makes
# a .deb of one file, its .buildinfo and .changes, and natively the source
# package around the tarball, the same bytes under any umask; lintian
# finds nothing.
cp -r "$source_dir/debian" "$repo/"
chown -R "$owner": "$repo/debian"
cat >"$work/build-deb" <<'DEB'
#!/bin/sh
arch=$(dpkg --print-architecture) orig=
while [ $# -gt 2 ]; do
	case $1 in --arch) arch=$2 ;; --orig) orig=$2 ;; esac
	shift 2
done
mkdir -p "$2/pkg/DEBIAN" "$2/pkg/usr/bin"
echo "$arch" >"$2/pkg/usr/bin/marker_check"
printf 'Package: marker-check\nVersion: 1.0.0-1\nArchitecture: %s\nMaintainer: test <test@example.invalid>\nDescription: test\n' \
	"$arch" >"$2/pkg/DEBIAN/control"
chmod -R u=rwX,go=rX "$2/pkg"
dpkg-deb --root-owner-group -Zgzip -b "$2/pkg" "$2/marker-check_1.0.0-1_$arch.deb" >/dev/null
rm -rf "$2/pkg"
echo "$arch" >"$2/marker-check_1.0.0-1_$arch.buildinfo"
echo "$arch" >"$2/marker-check_1.0.0-1_$arch.changes"
if [ -n "$orig" ]; then
	cp "$orig" "$2/marker-check_1.0.0.orig.tar.gz"
	echo dsc >"$2/marker-check_1.0.0-1.dsc"
	echo debian >"$2/marker-check_1.0.0-1.debian.tar.xz"
fi
DEB
as_owner "$repo" cp "$work/build-deb" scripts/build-deb
as_owner "$repo" git add tests/run-examples.sh debian scripts/build-deb
as_owner "$repo" git -c user.name=test -c user.email=test@example.invalid commit -q -m examples
shm="on a tmpfs, whose directories list newest first, as disorderfs cannot mount here"
[[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs && $(stat -f -c %T "$repo") != tmpfs ]] ||
	shm="in directories listed as here, as disorderfs cannot mount here"  # no tmpfs at hand here either
for case in "disorderfs|disorderfs-mounts|in directories shuffled by disorderfs --shuffle-dirents=yes" \
	"a tmpfs|disorderfs-fails|$shm" \
	"neither|disorderfs-fails:$work/no-shm|in directories listed as here, as disorderfs cannot mount here"; do
	IFS='|' read -r name path want <<<"$case"
	path=${path//disorderfs-/$work/disorderfs-}
	run "release --check, $name" 0 as_owner "$repo" env PATH="$path:$work/packs:$PATH" scripts/release --check
	expect "release --check, $name" "^release: again in [^,]*, $want"
	expect "release --check, $name" "^release: a second build elsewhere, $want.*, gave the same bytes\$"
done
as_owner "$repo" rm -rf build/dist build/release-work

# A SIGTERM to the script's PID alone, once its jobs are building, ends
# all they started, and the script with a failure.  The "builds" are a cmake
# that starts a child and waits, and a daemon of its own session, as
# fakeroot's is, all deaf to SIGTERM, as a build may be for a while.  The second release of release --check cannot act on a signal:
# once one of its builds runs, it waits for an nproc that hangs, deaf too,
# as a command it waits for may under load; its parent must still reach its
# builds.  Everything descended from the script carries one variable, by
# which what is left is found.
fake_cmake "$work/fake" <<'FAKE'
trap '' TERM
# The session's leader is the script, started under setsid.
echo "$(ps -o sid= -p "$$" | tr -d " ") $PWD" >>"$MARKER_CHECK_KILL_TEST.started"
setsid -f sleep 600 </dev/null >/dev/null 2>&1
sleep 600 &
sleep 600
FAKE
cat >"$work/fake/nproc" <<NPROC
#!/bin/sh
case \$PWD in
*/another/clone)
	if grep -qs /another/clone/ "\$MARKER_CHECK_KILL_TEST.started"; then
		trap '' TERM
		sleep 600
	fi
	;;
esac
exec $(command -v nproc)
NPROC
chmod a+rwx "$work/fake" "$work/fake/nproc"
left() { grep -lsFxz "MARKER_CHECK_KILL_TEST=$tag" /proc/[0-9]*/environ | sed 's|/proc/\([0-9]*\)/environ|\1|'; }
started() { cat "$tag.started" 2>/dev/null | wc -l; }
nested() { cat "$tag.started" 2>/dev/null | grep -c /another/clone/; }
for script in test-all "release --check"; do
	tag=$work/fake/${script%% *}
	as_owner "$repo" env MARKER_CHECK_KILL_TEST="$tag" \
		PATH="$work/fake:$PATH" setsid scripts/$script \
		</dev/null >"$tag.log" 2>&1 &
	pid=$!
	# Until two builds run, and for release --check one of the second
	# release's, or the script has ended without them: a loaded machine
	# only makes that later.
	want=0
	[[ $script != *--check ]] || want=1
	while (($(started) < 2 || $(nested) < want)) && kill -0 "$pid" 2>/dev/null; do
		sleep 0.1
	done
	start=$SECONDS gone=false
	if (($(started) >= 2 && $(nested) >= want)); then
		kill -TERM "$(head -n 1 "$tag.started" | cut -d' ' -f1)"
		# Until the script and all it started have ended.  end_jobs gives
		# its jobs 2 s before SIGKILL; 120 s is far past that, even on a
		# machine loaded many times over.
		while ((SECONDS - start < 120)); do
			[[ -n $(left) ]] || { gone=true; break; }
			sleep 0.1
		done
	fi
	$gone || {
		echo "$script killed: builds started: $(started); left $((SECONDS - start)) s after the SIGTERM:"
		left | xargs -r ps -o pid,pgid,args -p || : # some may end meanwhile
	}
	# Whatever is left, until nothing respawns.
	for ((i = 0; i < 50; i++)); do
		[[ -n $(left) ]] || break
		left | xargs -r kill -KILL 2>/dev/null || :
		sleep 0.1
	done
	status=0
	wait "$pid" || status=$?
	if ! $gone || ((status == 0)); then
		echo "$script killed: status $status (want non-zero), all it started gone: $gone; its output:"
		cat "$tag.log"
		failed=1
	fi
done

rm -rf "$work"
exit "$failed"
