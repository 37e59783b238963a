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
