# Bun, through the download's runner, which it runs as a script: from npm,
# as bun/ pins it.
set(title Bun)
set(program bun)
set(npm bun)
set(runner wasi-run.cjs)
set(command @program@ @runner@ -0 @argv0@ @module@ @args@)
set(user_command @program@ @runner@ @module@ @args@)
set(cannot_closed_stdout "Bun opens /dev/null on a closed standard output before the module runs: a module under Bun never meets one")
set(home .bun .cache/bun)
set(xdg_cache bun)
# Bun's engine names a trap otherwise than V8.
set(trap_stderr "^@runner_name@: .*Unreachable code should not be executed")
set(runner_check bun/wasi_run)
