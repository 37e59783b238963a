#!/usr/bin/env bash
# usage: tests/check-doc-paths.sh SOURCE_DIR
# Fails if README.md, docs/ (but the dated measurements, which tell of
# files as they were), bench/ or a download's README names a path of the
# tree that is not there: a link, or a word in `code` whose first part is
# one of the tree's top-level names (tests/…, scripts/…, CMakeLists.txt).
# A link is taken from the file's own folder, a word from the top; a
# download's README links within the download, which the packages test
# checks.  Words
# that stand for a family (<preset>, {a,b}, $VAR, …) are no path; a * must
# match something.  What a build makes (build/…) is not the tree's.
set -uo pipefail
cd "$1" || exit 2
mapfile -t top < <(git ls-files 2>/dev/null | cut -d/ -f1 | sort -u)
((${#top[@]})) || mapfile -t top < <(ls -A | grep -vx -e build -e .git)
is_top() {
	local name
	for name in "${top[@]}"; do [[ $1 == "$name" ]] && return 0; done
	return 1
}
exists() {
	local matches
	[[ $1 == *'*'* ]] || { [[ -e $1 ]]; return; }
	matches=$(compgen -G "$1") && [[ -n $matches ]]
}

failed=0
for doc in README.md docs/*.md bench/*.md packaging/readme/*.md.in; do
	[[ $doc != docs/measurements.md ]] || continue
	dir=$(dirname "$doc")
	# Links: ](target), anchors and titles dropped.
	[[ $doc == packaging/readme/* ]] ||
	while IFS= read -r target; do
		target=${target%%#*} target=${target%% *}
		[[ -n $target && $target != *:* && $target != /* && $target != *@* ]] || continue
		exists "$dir/$target" || { echo "$doc links to $target, which is not in the tree"; failed=1; }
	done < <(grep -oE '\]\([^)]+\)' "$doc" | sed 's/^](//; s/)$//')
	# Words in `code` that start with a top-level name.
	while IFS= read -r word; do
		word=${word%[.,:;]} word=${word%/}
		[[ $word != *[\<\>{}\$…\'\"=]* ]] || continue
		is_top "${word%%/*}" || continue
		exists "$word" || { echo "$doc names \`$word\`, which is not in the tree"; failed=1; }
	done < <(grep -oE '`[^`]+`' "$doc" | tr -d '`' | tr ' ' '\n')
done
exit "$failed"
