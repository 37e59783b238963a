// Test-only: writes back every argument it receives, each ended by a NUL,
// so that a test can see how the runtime split its command line.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

int
main(int argc, char *argv[])
{
	(void)_setmode(_fileno(stdout), _O_BINARY);
	for (int i = 0; i < argc; i++)
		(void)fwrite(argv[i], 1, strlen(argv[i]) + 1, stdout);
	return 0;
}
