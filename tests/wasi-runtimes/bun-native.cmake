# Bun's own WASI, given the module itself: Bun as bun/ pins it.  Bun takes
# a "--" right after the module for its own: one given, the module gets
# the rest.
set(title Bun)
set(program bun)
set(npm bun)
set(command @program@ @module@ -- @args@)
set(user_command @program@ @module@ -- @args@)
set(argv0 @module_path@)
set(cannot_closed_stdout "Bun opens /dev/null on a closed standard output before the module runs: a module under Bun never meets one")
set(cannot_argv0 "Bun names argv[0] itself, the module's absolute path: no caller can give it another")
set(home .bun .cache/bun)
set(xdg_cache bun)
# A trap exits 1, as the module may, and says why.
set(trap_status 1)
set(trap_stderr "^RuntimeError: Unreachable code should not be executed")
set(load_status 1)
set(load_stderr "^error: ")
set(environment_passed ON)
set(runner_check bun-native/probe)
