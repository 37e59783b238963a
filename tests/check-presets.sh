#!/usr/bin/env bash
# usage: tests/check-presets.sh SOURCE_DIR
# The README's table of configurations names each configuration of
# CMakePresets.json once, in that file's order, with its program in
# build/<preset>/, and nothing else; and each configuration has a
# configure, build, test and workflow preset of its name.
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
exit "$failed"
