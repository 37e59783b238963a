#!/bin/sh
# usage: wasmedge-run.sh MODULE [ARG...]
#        wasmedge-run.sh -0 ARGV0 MODULE [ARG...]
# Runs a WASI (preview 1) command under WasmEdge as a native program runs:
# the three standard streams, no environment, no directory, its exit status
# passed through and nothing added to its output.  WasmEdge names argv[0]
# itself, after the module's file (marker_check.wasm): ARGV0 is taken, as
# the runners' callers give it, and dropped.  A module that cannot be
# loaded exits 127 with a message, so that it cannot pass for a status.
#
# Left to itself, wasmedge dies of SIGPIPE on a pipe nobody reads and of
# SIGXFSZ on a file at its size limit, where the module's write should just
# fail.  A signal ignored here stays ignored across exec.
trap '' PIPE XFSZ

fail() {
	printf 'wasmedge-run: %s\n' "$1" >&2
	exit 127
}

if [ "$1" = -0 ]; then
	[ $# -ge 2 ] || fail 'usage: wasmedge-run.sh [-0 ARGV0] MODULE [ARG...]'
	shift 2
fi
[ $# -ge 1 ] || fail 'usage: wasmedge-run.sh [-0 ARGV0] MODULE [ARG...]'
module=$1
shift
# wasmedge says "loading failed" with status 1, which a module may give
# too, and crashes on a path it cannot read: check what can be checked.
if [ ! -f "$module" ] || [ ! -r "$module" ]; then
	fail "cannot load $module: no such readable file"
fi
magic=$(dd if="$module" bs=4 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
[ "$magic" = 0061736d ] || fail "cannot load $module: not a WebAssembly module"
command -v wasmedge >/dev/null 2>&1 ||
	fail 'wasmedge not found: install the Debian package wasmedge (Debian 13 and later)'
# -- : a module whose name starts with a dash is not an option.
exec wasmedge -- "$module" "$@"
