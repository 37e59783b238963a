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

# missing_packages test-all|release sets, from what that script needs of
# Debian's packages (cmake/packages.cmake, through scripts/presets.cmake),
# missing to those not installed, optional to those not installed whose
# tests skip without them, install_steps to the commands that root runs to
# install them, one a line, optional_steps to those that install each
# optional one, which may fail, and install_command to the one line that
# this user pastes to run them as root; all empty where none is missing.
missing_packages() {
	local out line
	missing=() optional=() install_steps=() optional_steps=() install_command=
	require_commands cmake:cmake dpkg-query:dpkg
	out=$(cmake -DPACKAGES="$1" -P scripts/presets.cmake) ||
		die "cannot tell which Debian packages $1 needs: cmake -DPACKAGES=$1 -P scripts/presets.cmake failed"
	while IFS= read -r line; do
		case $line in
		'missing: '*) read -ra missing <<<"${line#missing: }" ;;
		'optional: '*) read -ra optional <<<"${line#optional: }" ;;
		'step: '*) install_steps+=("${line#step: }") ;;
		'optional-step: '*) optional_steps+=("${line#optional-step: }") ;;
		'command: '*) install_command=${line#command: } ;;
		esac
	done <<<"$out"
}

# host_sources prints every "URI suite" pair of this machine's apt
# sources, deb lines only, in both formats.
host_sources() {
	local f
	for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
		[[ -f $f ]] || continue
		sed -n 's/#.*//; s/^[[:space:]]*deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\([^[:space:]]\{1,\}\)[[:space:]]\{1,\}\([^[:space:]]\{1,\}\).*/\2 \3/p' "$f"
	done
	for f in /etc/apt/sources.list.d/*.sources; do
		[[ -f $f ]] || continue
		awk '
			function flush(  n, m, i, j, u, s) {
				if (field["types"] ~ /(^|[[:space:]])deb([[:space:]]|$)/ && tolower(field["enabled"]) !~ /^[[:space:]]*no[[:space:]]*$/) {
					n = split(field["uris"], u); m = split(field["suites"], s)
					for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j]
				}
				split("", field); key = ""
			}
			/^#/ { next }
			/^[[:space:]]*$/ { flush(); next }
			/^[[:space:]]/ { field[key] = field[key] " " $0; next }
			{ key = tolower(substr($0, 1, index($0, ":") - 1)); field[key] = substr($0, index($0, ":") + 1) }
			END { flush() }' "$f"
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
# run is over; in a run that was killed, it ends the server at once, and so
# whatever Wine still runs there (Wine's own processes leave their group
# and session, out of end_jobs' reach), another run's in the same prefix
# too.  Debian's Wine keeps the server's directory in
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
	if [[ -n $killed ]]; then
		env -u TMPDIR WINEPREFIX="$prefix" "$server" -k || :
	else
		env -u TMPDIR WINEPREFIX="$prefix" "$server" -w || :
	fi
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
# builds, compilers, tests, Wine.  Below a job there are groups of their
# own too: a nested script's jobs (release --check runs a second release),
# a test's program.  end_jobs ends every group below the script, found in
# /proc (a minimal Debian has no ps): SIGTERM to each as it is found, then
# SIGKILL to all those found, 2 s after the first, which nothing these run
# needs more than.  A nested script ends its own jobs as well, but under
# load its parent's SIGKILL could come first and leave them running, so
# the parent ends them itself.  In a run that was killed, it ends so every
# process that carries the run's mark in its environment, too: daemons
# that left their group and session (fakeroot's faked, which fakeroot ends
# on its own exit but not when it is killed; Wine's server and services),
# which a run that ends as it should leaves alone, since a server may
# serve another run in its prefix.  on_signals makes SIGINT, SIGTERM and
# SIGHUP to the script alone note the signal in killed and exit with
# 128 + its number; the EXIT trap must call end_jobs, after what must come
# first.
run_mark=$$.${EPOCHREALTIME//[!0-9]/}
export MARKER_CHECK_RUNS="${MARKER_CHECK_RUNS:+$MARKER_CHECK_RUNS }$run_mark"
declare -A below=() marked=()
# marked_processes sets marked to the processes that carry this run's mark,
# which this shell does not: it was exported after its start.
marked_processes() {
	local file
	marked=()
	while read -r file; do
		marked[${file:6:-8}]=1
	done < <(grep -lsEz "^MARKER_CHECK_RUNS=(.* )?${run_mark/./[.]}( |\$)" /proc/[0-9]*/environ)
}
# groups_below sets below to the process groups of every process below
# this shell, but its own.
groups_below() {
	local file line pid own i
	local -a fields queue kids
	local -A children=() group=()
	below=()
	for file in /proc/[0-9]*/stat; do
		read -r line 2>/dev/null <"$file" || continue  # it ended meanwhile
		pid=${file:6:-5}
		# After the command's name, which may hold anything: state, parent, group.
		read -ra fields <<<"${line##*) }"
		[[ ${fields[0]} != [ZX] ]] || continue  # dead, not yet reaped
		children[${fields[1]}]+=" $pid"
		group[$pid]=${fields[2]}
	done
	own=${group[$$]:-}
	read -ra queue <<<"${children[$$]:-}"
	for ((i = 0; i < ${#queue[@]}; i++)); do
		pid=${queue[i]}
		[[ ${group[$pid]} == "$own" ]] || below[${group[$pid]}]=1
		read -ra kids <<<"${children[$pid]:-}"
		queue+=("${kids[@]}")
	done
}
end_jobs() {
	local id alive deadline=$((${EPOCHREALTIME//[!0-9]/} + 2000000))  # in µs
	local -a ids
	local -A ended=()  # -GROUP, or PID
	while :; do
		groups_below
		marked=()
		[[ -z $killed ]] || marked_processes
		ids=("${!below[@]}")
		for id in "${ids[@]/#/-}" "${!marked[@]}"; do
			[[ -n ${ended[$id]:-} ]] || kill -TERM -- "$id" 2>/dev/null || :
			ended[$id]=1
		done
		alive=false
		for id in "${!ended[@]}"; do
			! kill -0 -- "$id" 2>/dev/null || alive=true
		done
		$alive || return 0
		((${EPOCHREALTIME//[!0-9]/} < deadline)) || break
		sleep 0.1
	done
	for id in "${!ended[@]}"; do kill -KILL -- "$id" 2>/dev/null || :; done
}
killed=
on_signals() {
	set -m
	trap 'killed=INT; exit 130' INT
	trap 'killed=TERM; exit 143' TERM
	trap 'killed=HUP; exit 129' HUP
}
# Runs a command as a job of its own and waits for it: a signal to the
# script is handled at once, not when a command in the foreground is done,
# and ends the command with the rest.  Its standard input is /dev/null, as
# a job in the background may not read the terminal.
in_job() {
	"$@" </dev/null &
	wait "$!"
}

# say prints one of the script's lines and notes when.  await PID WHAT [LOG]
# waits for the job PID and returns its status; while it runs, each time
# $quiet_seconds pass without a line it says that WHAT is still at work,
# and at what: LOG's last line.  A run is never silent for a minute.
quiet_seconds=${MARKER_CHECK_QUIET_SECONDS:-45}
said=$SECONDS
say() {
	echo "$me: $*"
	said=$SECONDS
}
# One second, as a job, so that a signal is handled at once.
nap() {
	sleep 1 &
	wait "$!" || :
}
still_at_work() {
	((SECONDS - said >= quiet_seconds))
}
await() {
	local pid=$1 what=$2 log=${3:-} begin=$SECONDS status=0 last
	while kill -0 "$pid" 2>/dev/null; do
		nap
		if still_at_work; then
			last=
			[[ -z $log ]] || last=$(tail -n 1 "$log" 2>/dev/null | cut -c 1-100)
			say "$what: still at work after $((SECONDS - begin)) s${last:+, at: $last}"
		fi
	done
	wait "$pid" || status=$?
	return "$status"
}
