# Deno, through the download's runner, which it runs as a script: from
# npm, as deno/ pins it.  Deno lets a script read nothing it is not
# granted, and the runner reads the module alone.
set(title Deno)
set(program deno)
set(npm deno)
set(runner wasi-run.cjs)
set(command @program@ run --allow-read=@module@ @runner@ -0 @argv0@ @module@ @args@)
set(user_command @program@ run --allow-read=@module@ @runner@ @module@ @args@)
set(cannot_closed_stdout "Deno opens /dev/null on a closed standard output before the module runs: a module under Deno never meets one")
set(cannot_size_limit "Deno writes its caches (DENO_DIR) as it starts, and at a file-size limit of 0 dies there of SIGXFSZ, before the module runs")
# Its caches, else in the user's home.
set(environment DENO_DIR=@build@/deno)
set(environment_why "where Deno keeps its caches (else in the user's home)")
set(home .cache/deno .deno)
set(xdg_cache deno)
set(trap_stderr "^@runner_name@: .*unreachable")
set(runner_check deno/wasi_run)
