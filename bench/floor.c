/*
 * The floor: what any program that writes the marker line and exits with 7
 * must cost at the least.  No runtime at all, one write and one exit system
 * call.  Linux on x86-64 only.
 */
/* MARKER: the marker, given by bench/run as it reads it from the source. */
static const char line[] = MARKER "\n";

/* The kernel's entry point, by the name the linker looks for. */
__attribute__((noreturn)) void
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
_start(void)
{
	long ret;

	__asm__ volatile("syscall"
	                 : "=a"(ret)
	                 : "0"(1L), "D"(1L), "S"(line), "d"(sizeof line - 1)
	                 : "rcx", "r11", "memory");
	__asm__ volatile("syscall" : : "a"(60L), "D"(7L));
	__builtin_unreachable();
}
