# WasmEdge, through the download's runner, which finds wasmedge on PATH.
set(title WasmEdge)
set(program wasmedge)
set(debian wasmedge)
set(debian_since 13)
set(runner wasmedge-run.sh)
set(command @runner@ -0 @argv0@ @module@ @args@)
set(user_command @runner@ @module@ @args@)
set(argv0 @module_name@)
set(cannot_argv0 "WasmEdge names argv[0] itself, after the module's file: no caller can give it another")
# A trap gives 134 and no word.
set(trap_stderr "^$")
# The tables and wasmedge_run hold it; the driver's stand-ins run under
# the others.
set(stand_ins OFF)
set(runner_check wasmedge_run)
