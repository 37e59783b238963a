#!/usr/bin/env bash
# usage: tests/check-presets.sh SOURCE_DIR
# The README's table of configurations names each configuration of
# CMakePresets.json once, in that file's order, with its program in
# build/<preset>/, and nothing else; and each configuration has a
# configure, build, test and workflow preset of its name; a row of a
# preset with a qemu-user CPU says that its tests run under that qemu, and
# cmake/packages.cmake reads each cross triple's Debian architecture as
# dpkg-architecture does; and configuring where packages are missing names
# them all in one message, with the one command that installs them.
set -euo pipefail
cd "$1"
source scripts/common.sh
list=$(list_presets all)

failed=0
# differ WHAT TEXT: TEXT must be the list, line for line.
differ() {
	if [[ $2 != "$list" ]]; then
		echo "$1 differs from the configurations of CMakePresets.json (- CMakePresets.json, + $1):"
		diff -u --label CMakePresets.json --label "$1" <(echo "$list") <(echo "$2") || :
		failed=1
	fi
}

# The rows from the header's separator to the first line that is no row:
# the Preset column, and whatever Program cell lies outside build/<preset>/.
header='| Configuration | Preset | Program | Tests run |'
grep -qxF -- "$header" README.md || {
	echo "README.md has no line '$header'"
	exit 1
}
rows=$(awk -v header="$header" '$0 == header { getline; on = 1; next } on && !/^\|/ { exit } on' README.md)
differ "the README's table" "$(awk -F' *[|] *' '{ print $3 }' <<<"$rows" | tr -d '`')"
bad=$(awk -F' *[|] *' '{ p = $3; gsub("`", "", p) }
	$4 !~ "^`build/" p "/marker_check(\\.exe|\\.wasm)?`$" { print }' <<<"$rows")
if [[ -n $bad ]]; then
	echo "the README's table names a program outside build/<preset>/ in:"
	echo "$bad"
	failed=1
fi

for type in configure build test workflow; do
	differ "cmake --list-presets=$type" "$(cmake --list-presets="$type" | sed -n 's/^  "\([^"]*\)".*/\1/p')"
done

# An architecture is its preset: the table says that its tests run under
# the preset's qemu-<cpu>, and cmake/packages.cmake, which names its
# packages before dpkg-dev may be there, reads its Debian architecture
# from dpkg's tables as dpkg-architecture does.
arch_of=$(mktemp)
trap 'rm -f "$arch_of"' EXIT
printf 'include("%s/cmake/packages.cmake")\nmarker_check_debian_arch(arch ${TRIPLE})\nexecute_process(COMMAND ${CMAKE_COMMAND} -E echo "${arch}")\n' \
	"$PWD" >"$arch_of"
while IFS= read -r preset; do
	vars=$(cmake --preset "$preset" -N)
	cpu=$(sed -n 's/^  MARKER_CHECK_QEMU_CPU="\(.*\)"$/\1/p' <<<"$vars")
	triple=$(sed -n 's/^  MARKER_CHECK_CROSS_TRIPLE="\(.*\)"$/\1/p' <<<"$vars")
	if [[ -n $cpu ]]; then
		tests=$(awk -F' *[|] *' -v p="\`$preset\`" '$3 == p { print $5 }' <<<"$rows")
		if [[ $tests != "under \`qemu-$cpu\`" ]]; then
			echo "the README's row of $preset says its tests run '$tests', not under \`qemu-$cpu\`"
			failed=1
		fi
	fi
	if [[ -n $triple ]]; then
		want=$(dpkg-architecture -t "$triple" -qDEB_HOST_ARCH 2>/dev/null)
		have=$(cmake -DTRIPLE="$triple" -P "$arch_of")
		if [[ -z $want || $have != "$want" ]]; then
			echo "$preset: cmake/packages.cmake gives $triple the Debian architecture '$have', dpkg-architecture '$want'"
			failed=1
		fi
	fi
done <<<"$list"

# Configuring where packages are missing names them all in one message,
# with the one command that installs them, and no other error follows
# (CMake's own "CMAKE_CXX_COMPILER not set" after a toolchain's stop).
# dpkg-query is a stand-in that hides them; arm64 may not be a foreign
# architecture yet.
hide=$(mktemp -d)
trap 'rm -f "$arch_of"; rm -rf "$hide"' EXIT
printf '#!/bin/sh\n"%s" "$@" | grep -vE " (%s)(:[a-z0-9]+)?$"\n' "$(command -v dpkg-query)" \
	'libgtest-dev|fakeroot|man-db|git|dpkg-dev|build-essential|debhelper|valgrind|mmdebstrap|clang-format|clang-tidy|cppcheck|g\+\+-aarch64-linux-gnu|musl-dev|qemu-user' \
	>"$hide/dpkg-query"
chmod 755 "$hide/dpkg-query"
for case in "release|man-db libgtest-dev valgrind git mmdebstrap dpkg-dev build-essential debhelper clang-format clang-tidy cppcheck" \
	"static-aarch64|g++-aarch64-linux-gnu musl-dev:arm64 libgtest-dev qemu-user"; do
	IFS='|' read -r preset want <<<"$case"
	status=0
	out=$(PATH="$hide:$PATH" cmake --preset "$preset" -B "$hide/$preset" 2>&1) || status=$?
	# Words, without the quotes of su -c '…' and a sentence's full stop.
	names=$(sed -n '/^CMake Error/,/^Call Stack/p' <<<"$out" | tr -s " \n'." '  ')
	line=$(sed -n 's/^    \(.*apt-get install .*\)$/\1/p' <<<"$out" | tr -d "'")
	missing=true
	for package in $want; do
		[[ " $names $line " == *" $package "* && " $line " == *" $package "* ]] || missing=false
	done
	if ((status == 0)) || ! $missing || [[ $(grep -c '^CMake Error' <<<"$out") != 1 ]] ||
		grep -q 'CMAKE_CXX_COMPILER not set' <<<"$out"; then
		echo "cmake --preset $preset, without $want: want one error naming them all, and one command"
		echo "that installs them all, and no other error; status $status, output:"
		echo "$out"
		failed=1
	fi
done
# A package counts as installed in each state in which all its files are
# there: installed, with triggers pending or awaited, and once configured,
# half-configured (its trigger or its configure step, while apt works
# elsewhere) or unpacked (an upgrade not yet configured); not half
# unpacked, never configured to the end, or removed.  So does a name that
# such a package provides.  dpkg-query is a stand-in that shows a table of
# packages as -W --showformat does, Config-Version as dpkg keeps it: empty
# where it is the version installed, or where none was ever configured.
states=$(mktemp -d)
trap 'rm -f "$arch_of"; rm -rf "$hide" "$states"' EXIT
# package | state | Config-Version | what it provides | counts as installed
cat >"$states/table" <<'TABLE'
installed|installed|||yes
trigger-pending|triggers-pending|||yes
trigger-awaited|triggers-awaited|1.0||yes
trigger-running|half-configured|1.0||yes
first-configuring|half-configured|||no
upgrade-unpacked|unpacked|1.0||yes
first-unpacked|unpacked|||no
upgrade-unpacking|half-installed|1.0||no
removed|config-files|1.0||no
provider-running|half-configured|1.0|provided-running (= 1.0)|yes
provider-first|unpacked||provided-first|no
provided-running||||yes
provided-first||||no
absent||||no
TABLE
cat >"$states/dpkg-query" <<'QUERY'
#!/bin/sh
[ "$1" = -W ] && [ "${2#--showformat=}" != "$2" ] || { echo "dpkg-query stand-in: -W --showformat=FORMAT only" >&2; exit 2; }
format=${2#--showformat=}
shift 2
exec awk -F'|' -v format="$format" -v names=" $* " '
	function put(field, value) { while (i = index(line, "${" field "}")) line = substr(line, 1, i - 1) value substr(line, i + length(field) + 3) }
	$2 != "" && (names == "  " || index(names, " " $1 " ")) {
		line = format
		put("db:Status-Status", $2); put("Config-Version", $3); put("Package", $1); put("Architecture", "amd64"); put("Provides", $4)
		printf "%s", line
	}' "${0%/*}/table"
QUERY
chmod 755 "$states/dpkg-query"
printf 'cmake_policy(VERSION 3.25)\ninclude("%s/cmake/packages.cmake")\nmarker_check_missing(missing ${PACKAGES})\nexecute_process(COMMAND ${CMAKE_COMMAND} -E echo "${missing}")\n' \
	"$PWD" >"$states/missing.cmake"
packages=$(cut -d'|' -f1 "$states/table" | tr '\n' ';')
want=$(awk -F'|' '$5 == "no" { printf "%s%s", sep, $1; sep = ";" }' "$states/table")
have=$(PATH="$states:$PATH" cmake "-DPACKAGES=${packages%;}" -P "$states/missing.cmake")
if [[ $have != "$want" ]]; then
	echo "cmake/packages.cmake, with dpkg-query showing packages in each state:"
	echo "want missing: $want"
	echo "have missing: $have"
	failed=1
fi
# What the message says the program alone and packing it need is true for
# each choice: with the tests, beside the packages they need, and without
# them, where configuring goes on and names only what packing lacks.  Here
# the stand-in hides libgtest-dev and what packing needs.
printf '#!/bin/sh\n"%s" "$@" | grep -vE " (%s)(:[a-z0-9]+)?$"\n' "$(command -v dpkg-query)" \
	'libgtest-dev|fakeroot|dpkg-dev|build-essential|debhelper' >"$hide/dpkg-query"
deb="dpkg-dev build-essential debhelper"
for case in "release||the program needs none of these; packing it (scripts/build-deb) needs $deb." \
	"static||the program needs none of these; packing it (scripts/pack-download) needs fakeroot." \
	"release|-DBUILD_TESTING=OFF|Packing this configuration's download (scripts/build-deb) needs Debian packages that are not installed: $deb" \
	"static|-DBUILD_TESTING=OFF|Packing this configuration's download (scripts/pack-download) needs Debian packages that are not installed: fakeroot"; do
	IFS='|' read -r preset option want <<<"$case"
	status=0
	out=$(PATH="$hide:$PATH" cmake --preset "$preset" ${option:+"$option"} -B "$hide/said-$preset" 2>&1) || status=$?
	said=$(tr -s ' \n' '  ' <<<"$out")
	if [[ $said != *"$want"* ]] || { [[ -n $option ]] && ((status != 0)); }; then
		echo "cmake --preset $preset${option:+ $option}, without libgtest-dev and what packing needs: want the words"
		echo "'$want'${option:+ and status 0}; status $status, output:"
		echo "$out"
		failed=1
	fi
done
exit "$failed"
