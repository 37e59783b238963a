#!/usr/bin/env bash
# usage: tests/run-examples.sh [--program FILE] [--in DIR | --downloads DIR] [--home DIR] FILE...
# Runs the examples of each ```console block of the Markdown files, and of
# the EXAMPLES section of a man page (FILE.1 or FILE.1.in), as cram does,
# and fails unless each shows what they really print and exit with.
#
# Each block runs in one bash, its commands in turn, in a scratch directory
# of its own (or in DIR, with --in), standard input /dev/null, standard
# error merged into the output, marker_check on PATH as FILE (with
# --program), and with --home, HOME=DIR and no XDG_DATA_HOME, so that what
# an example keeps in the user's home stays in DIR.  A line "$ CMD" is a
# command, "> MORE" continues it, any other line is its output, and a last
# line "[N]" says that it exits with N; with none, it must exit 0.  Each
# word after "console" in a block's info string says what it needs that a
# test may not have, and the block is skipped where one is missing (a WASI
# runtime's program, by its record's name, is the one that the variable of
# its name in capitals names, if the environment has it, else PATH's:
# scripts/wasi-runtimes.cmake); with --downloads, only the blocks marked "downloads" run,
# each in a scratch directory that holds DIR's files (scripts/release runs
# them so).
# "<version>" in a block stands for the project's version (CMakeLists.txt),
# so that an example naming a download never goes stale.
set -uo pipefail

program='' in_dir='' downloads='' home=''
while (($#)); do
	case $1 in
	--program) program=$(realpath -- "$2") && shift 2 || exit 2 ;;
	--in) in_dir=$(realpath -- "$2") && shift 2 || exit 2 ;;
	--downloads) downloads=$(realpath -- "$2") && shift 2 || exit 2 ;;
	--home) home=$(realpath -- "$2") && shift 2 || exit 2 ;;
	--) shift; break ;;
	-*) echo "usage: run-examples.sh [--program FILE] [--in DIR | --downloads DIR] [--home DIR] FILE..." >&2; exit 2 ;;
	*) break ;;
	esac
done
(($#)) || { echo "run-examples: no file given" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/run-examples.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT  # so that the scratch directory goes with it
trap 'exit 143' TERM
mkdir "$scratch/bin"
[[ -z $program ]] || ln -s -- "$program" "$scratch/bin/marker_check"
declare -A runtimes  # program: title
while IFS=$'\t' read -r name title; do
	[[ -n $name ]] || continue
	runtimes[$name]=$title
	variable=${name^^}
	[[ -z ${!variable:-} ]] || ln -s -- "${!variable}" "$scratch/bin/$name"
done < <(cmake -DLIST=programs -P "$(dirname "$0")/../scripts/wasi-runtimes.cmake")
# Marks the end of each command's output, with its status.
salt="run-examples-$$-$RANDOM"

ran=0 skipped=0 failed=0
version=$(sed -n 's/^project(marker_check VERSION \([^ ]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[[ -n $version ]] || { echo "run-examples: no project version in CMakeLists.txt" >&2; exit 2; }

# The reason a block with this word cannot run here, or nothing if it can.
cannot_run() {
	case $1 in
	'') ;;
	root) echo "needs root" ;;
	wine)
		# Wine's prefix, made at its first start, goes in the home.
		if [[ -z $home ]]; then
			echo "needs Wine and a prefix of its own, in the home that --home gives"
		elif [[ ! -x /usr/lib/wine/wine64 ]] && ! command -v wine64 >/dev/null; then
			echo "needs Wine, which is not installed"
		fi
		;;
	downloads) [[ -n $downloads ]] || echo "needs the downloads, with which scripts/release runs it" ;;
	*)
		if [[ -z ${runtimes[$1]:-} ]]; then
			echo "unknown word '$1' (root, wine, downloads or a WASI runtime's program: ${!runtimes[*]})"
			return 1
		fi
		PATH=$scratch/bin:$PATH command -v "$1" >/dev/null || echo "needs ${runtimes[$1]}, which is not installed"
		;;
	esac
}

# run_block FILE LINE WORDS: the block's lines are in the array block.
run_block() {
	local file=$1 line=$2 words=$3 word reason='' why
	block=("${block[@]//<version>/$version}")
	for word in $words; do
		if ! why=$(cannot_run "$word"); then
			echo "$file:$line: $why" >&2
			failed=$((failed + 1))
			return
		fi
		reason+=${reason:+${why:+, }}$why
	done
	if [[ -n $downloads && " $words " != *" downloads "* ]]; then
		return
	fi
	if [[ -n $reason ]]; then
		echo "$file:$line: skipped: $reason"
		skipped=$((skipped + 1))
		return
	fi
	local dir=$in_dir
	if [[ -z $dir ]]; then
		dir=$(mktemp -d "$scratch/block.XXXXXX")
		[[ -z $downloads ]] || ln -s -- "$downloads"/* "$dir/"
	fi
	# The script: each command, then the salt and its status.
	local script=$scratch/script commands=() n=0 text
	: >"$script"
	printf 'cd %q || exit 99\n' "$dir" >>"$script"
	for text in "${block[@]}"; do
		if [[ $text == '$ '* ]]; then
			if ((n)); then printf 'echo "%s %d $?"\n' "$salt" "$n" >>"$script"; fi
			n=$((n + 1))
			printf '%s\n' "${text#\$ }" >>"$script"
			commands[n]=$text
		elif [[ $text == '> '* ]] && ((n)); then
			printf '%s\n' "${text#> }" >>"$script"
			commands[n]+=$'\n'$text
		fi
	done
	if ((n == 0)); then
		echo "$file:$line: a console block without a \"\$ \" command" >&2
		failed=$((failed + 1))
		return
	fi
	printf 'echo "%s %d $?"\n' "$salt" "$n" >>"$script"

	# What a block that showed the truth would hold.
	local output actual=() i=1 status rest
	local env=()
	[[ -z $home ]] || env=(-u XDG_DATA_HOME HOME="$home")
	output=$(env "${env[@]}" PATH="$scratch/bin:$PATH" LC_ALL=C.UTF-8 bash "$script" </dev/null 2>&1; echo x)
	output=${output%x}
	actual+=("${commands[1]}")
	while IFS= read -r text; do
		if [[ $text == *"$salt "* ]]; then
			rest=${text##*"$salt "}
			text=${text%"$salt "*}
			[[ -z $text ]] || actual+=("$text (no-eol)")
			status=${rest#* }
			((status == 0)) || actual+=("[$status]")
			i=$((i + 1))
			((i > n)) || actual+=("${commands[i]}")
		else
			actual+=("$text")
		fi
	done <<<"${output%$'\n'}"
	# Commands after one that ended the shell show as not run.
	for ((; i <= n; i++)); do actual+=("${commands[i]}" "(not run)"); done

	local want have
	want=$(printf '%s\n' "${block[@]}")
	have=$(printf '%s\n' "${actual[@]}")
	if [[ $want == "$have" ]]; then
		ran=$((ran + 1))
	else
		echo "$file:$line: the example shows what it does not do (- shown, + run):" >&2
		diff -u --label shown --label run <(printf '%s\n' "$want") <(printf '%s\n' "$have") >&2
		failed=$((failed + 1))
	fi
	[[ -n $in_dir ]] || rm -rf "$dir"
}

for file; do
	[[ -r $file ]] || { echo "run-examples: cannot read $file" >&2; exit 2; }
	number=0 open=false man=false section=
	[[ $file != *.[1-9] && $file != *.[1-9].in ]] || man=true
	while IFS= read -r text || [[ -n $text ]]; do
		number=$((number + 1))
		if $man; then
			# A man page's examples: each .nf/.fi block of its EXAMPLES
			# section, its escapes for - and \ undone.
			if [[ $text == .SH* ]]; then
				section=${text#.SH }
			elif [[ $section == EXAMPLES && $text == .nf ]]; then
				open=true start=$number word='' block=()
			elif $open && [[ $text == .fi ]]; then
				open=false
				run_block "$file" "$start" "$word"
			elif $open; then
				text=${text//\\-/-}
				block+=("${text//\\e/\\}")
			fi
			continue
		fi
		if ! $open; then
			if [[ $text =~ ^'```console'(( +[A-Za-z0-9_-]+)*)' '*$ ]]; then
				open=true start=$number word=${BASH_REMATCH[1]} block=()
			elif [[ $text =~ ^'```console' ]]; then
				echo "$file:$number: a console block's info string holds words only: $text" >&2
				failed=$((failed + 1))
			fi
		elif [[ $text == '```' ]]; then
			open=false
			run_block "$file" "$start" "$word"
		else
			block+=("$text")
		fi
	done <"$file"
	if $open; then
		echo "$file:$start: the console block is not closed" >&2
		failed=$((failed + 1))
	fi
done

echo "examples: $ran ran, $skipped skipped, $failed failed"
if ((ran == 0 && failed == 0)); then
	echo "run-examples: no example ran" >&2
	exit 1
fi
((failed == 0))
