// Test-only: the program on Linux, but costlier in exactly one way, named
// when it is built (STAND_IN_<COST>, tests/build-and-package.cmake), and
// built as the program is.  check-cost.cmake must fail it, naming the bound
// it passed.
#include <signal.h>
#include <stdio.h>
#include <string.h>

namespace {

const char marker[] = MARKER_CHECK_MARKER; // tests/build-and-package.cmake

#if defined(STAND_IN_TOUCHES_16_MB)
// Static, as a table or buffer of the program's own would be.
volatile char big[16 << 20];
#endif

} // namespace

int
main(int argc, char *argv[])
{
#if defined(STAND_IN_SPENDS_100000_INSTRUCTIONS)
	// Exactly that many, where a loop's cost is the compiler's: GCC 12
	// gives an empty one two instructions a turn, GCC 14 one.
	__asm__ volatile(".rept 100000\n\tnop\n\t.endr");
#elif defined(STAND_IN_TOUCHES_16_MB)
	// One byte in each page of the smallest size makes every page resident.
	for (size_t i = 0; i < sizeof big; i += 4096)
		big[i] = 1;
#endif
	(void)signal(SIGPIPE, SIG_IGN);
	(void)signal(SIGXFSZ, SIG_IGN);
	(void)puts(marker);
	if (argc < 2)
		return MARKER_CHECK_STATUS_NO_ARGUMENT;
	return strcmp(argv[1], marker) == 0 ? MARKER_CHECK_STATUS_MARKER
	                                    : MARKER_CHECK_STATUS_OTHER;
}
