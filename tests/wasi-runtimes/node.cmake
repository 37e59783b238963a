# Node, through the download's runner, which it runs as a script: the
# build's emulator, and the runtime the driver serves unless told.
set(title Node)
set(program node)
set(debian nodejs)
set(default ON)
set(runner wasi-run.cjs)
set(command @runner@ -0 @argv0@ @module@ @args@)
set(user_command @program@ @runner@ @module@ @args@)
set(cannot_closed_stdout "Node opens /dev/null on a closed standard output before the module runs: a module under Node never meets one")
set(trap_stderr "^@runner_name@: .*unreachable")
set(runner_check wasi_run)
