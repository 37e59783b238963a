// Test-only: the program, but costlier in exactly one way, named when it is
// built (STAND_IN_<COST>, tests/build-and-package.cmake), and built as the
// program is.  check-cost.cmake must fail it, naming the bound it passed.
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
	// An empty asm the compiler must keep, in a loop that GCC makes a
	// subtract and a branch a turn.
	for (int i = 0; i < 100000 / 2; i++)
		__asm__ volatile("");
#elif defined(STAND_IN_TOUCHES_16_MB)
	// One byte in each page of the smallest size makes every page resident.
	for (size_t i = 0; i < sizeof big; i += 4096)
		big[i] = 1;
#endif
	(void)puts(marker);
	// 7, as the driver's rows want for the marker.
	return argc < 2 ? 0 : strcmp(argv[1], marker) == 0 ? 7 : 2;
}
