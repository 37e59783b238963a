#!/usr/bin/env bash
# usage: tests/check-map.sh SOURCE_DIR BUILD_DIR
# Holds docs/testing.md's table to the tests that ctest lists in BUILD_DIR,
# the tree of the preset it is named after: each test must match a row
# that claims this configuration, with its label among the row's, and each
# name of a row that claims it must match one of its tests, unless the row
# ends in "(when …)", for tests registered only where something holds.
#
# A row's Test cell names its tests in `code`: {a,b} for alternatives,
# * or … for anything.  Under wasi, RUNTIME/NAME matches a row of NAME.
# Its Configurations cell is a list, "A, B" or "A, B but C, D": each item
# a preset (linux-* for all of those), all, Linux (all but windows and
# wasi) or driver (all but windows, where the driver is a Linux program).
set -uo pipefail
src=$1 build=$2
doc=docs/testing.md
cd "$src" || exit 2
mapfile -t presets < <(cmake -P scripts/presets.cmake)
# a_preset PATTERN: whether a preset's name matches PATTERN.  No grep -q
# on a pipe: under pipefail, its early exit can fail the writer.
a_preset() {
	local p
	# shellcheck disable=SC2053
	for p in "${presets[@]}"; do [[ $p == $1 ]] && return 0; done
	return 1
}
preset=$(basename "$build")
a_preset "$preset" || {
	echo "$build is no preset's tree, and the map's rows name presets"
	exit 77
}

listed() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'; }
mapfile -t tests < <(listed)
((${#tests[@]})) || { echo "ctest lists no test in $build"; exit 2; }

failed=0
fault() { echo "$doc: $*"; failed=1; }
# shellcheck disable=SC2053
matches() { [[ $1 == $2 || ($preset == wasi && ${1#*/} == $2) ]]; }

# among LIST: whether this preset is one of the items of LIST.
among() {
	local item items found=false
	IFS=, read -ra items <<<"$1"
	for item in "${items[@]}"; do
		item=${item# } item=${item% }
		case $item in
		all) found=true ;;
		Linux) [[ $preset == windows || $preset == wasi ]] || found=true ;;
		driver) [[ $preset == windows ]] || found=true ;;
		*)
			a_preset "$item" ||
				fault "a row's Configurations name $item, which is no preset, all, Linux or driver"
			# shellcheck disable=SC2053
			[[ $preset != $item ]] || found=true
			;;
		esac
	done
	$found
}

# claims CELL: whether the Configurations CELL, "LIST" or "LIST but LIST",
# take in this preset.
claims() {
	local cell=${1//\`/}
	among "${cell%% but *}" || return 1
	[[ $cell != *' but '* ]] || ! among "${cell#* but }"
}

# The rows, from the header's separator to the first line that is no row.
header='| Test | Label | Configurations | What it checks | A fault that fails it | File |'
grep -qxF -- "$header" "$doc" || { fault "has no line '$header'"; exit 1; }
patterns=() labels=()
while IFS='|' read -r _ test label configs _; do
	configs=${configs# } configs=${configs% }
	optional=false
	if [[ $configs =~ ^(.*)\ \(when\ [^\)]*\)$ ]]; then
		configs=${BASH_REMATCH[1]} optional=true
	fi
	claims "$configs" || continue
	names=$(grep -oE "\`[^\`]+\`" <<<"$test" | tr -d '`')
	[[ -n $names ]] || fault "a row names no test in \`code\`: |$test|"
	for name in $names; do
		[[ $name =~ ^[][A-Za-z0-9_./*…{},-]+$ ]] || { fault "\`$name\` is no name of a test"; continue; }
		expanded=()
		set -f
		eval "expanded=(${name//…/\\*})"
		set +f
		for pattern in "${expanded[@]}"; do
			patterns+=("$pattern") labels+=("${label//[ ,]/ }")
			$optional && continue
			found=false
			for t in "${tests[@]}"; do
				matches "$t" "$pattern" && { found=true; break; }
			done
			$found || fault "a row claims $pattern for $preset, whose ctest lists no such test: fix the row's Test or Configurations"
		done
	done
done < <(awk -v h="$header" '$0 == h { on = 1; getline; next } on && !/^\|/ { exit } on' "$doc")

declare -A kind
for l in $(printf '%s\n' "${labels[@]}" | tr ' ' '\n' | sort -u); do
	while IFS= read -r t; do kind[$t]=$l; done < <(listed -L "^$l\$")
done
for t in "${tests[@]}"; do
	rows=
	for i in "${!patterns[@]}"; do
		matches "$t" "${patterns[i]}" && rows+=" ${labels[i]} "
	done
	if [[ -z $rows ]]; then
		fault "$preset's test $t matches no row that claims $preset: add its row, or $preset to its row's Configurations"
	elif [[ $rows != *" ${kind[$t]:-none} "* ]]; then
		read -ra rows <<<"$rows"
		fault "$preset's test $t is labelled ${kind[$t]:-with none}, and its rows say ${rows[*]}: fix the row's Label"
	fi
done
exit "$failed"
