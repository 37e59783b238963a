/*
 * The floor for the WASI module: what any WASI command costs under the
 * runner at the least.  No runtime at all: it imports proc_exit alone and
 * calls it with 0.
 */
__attribute__((import_module("wasi_snapshot_preview1"),
               import_name("proc_exit"), noreturn)) void
proc_exit(int status);

/* The runtime's entry point, by the name the linker looks for. */
void
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
_start(void)
{
	proc_exit(0);
}
