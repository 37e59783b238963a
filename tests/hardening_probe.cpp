// Built with the program's hardening options.  marker_check itself has no
// buffer for the stack protector or _FORTIFY_SOURCE to guard, so its image
// cannot show whether they are on; this probe's imports can.
#include <string.h>

int
main(int argc, char *argv[])
{
	char buf[16];
	// Unbounded on purpose: this is the call _FORTIFY_SOURCE replaces.
	strcpy(buf, argc > 1 ? argv[1] : ""); // NOLINT
	return buf[0];
}
