// Test-only, for the WASI runner: writes back every argument it receives,
// each ended by a NUL, a newline, then every variable of its environment,
// each ended by a NUL.  It exits with the status its first argument names,
// or traps if that is "trap".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern char **environ;

namespace {

void
put(const char *s)
{
	(void)fwrite(s, 1, strlen(s) + 1, stdout);
}

} // namespace

int
main(int argc, char *argv[])
{
	for (int i = 0; i < argc; i++)
		put(argv[i]);
	(void)putchar('\n');
	for (char **v = environ; *v != nullptr; v++)
		put(*v);
	if (argc > 1 && strcmp(argv[1], "trap") == 0)
		__builtin_trap();
	return argc > 1 ? atoi(argv[1]) : 0;
}
