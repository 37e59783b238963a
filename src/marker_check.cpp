/*
 * marker_check: print the marker line, then exit 7 if the first argument is
 * the marker, 2 if it is anything else and 0 if there is none.
 */
/*
 * WASI has no signals (wasi-libc's are emulated inside the module alone):
 * what a failed write does to the process that runs the module is the
 * runtime's business, so there the guards below fall away.
 */
#ifndef __wasi__
#include <signal.h>
#endif
#include <stdio.h>
#include <string.h>

static const char marker[] = "TOLVANIC_QUESKORIMBLE";

static int
match_marker(const char *arg)
{
	return strcmp(arg, marker) == 0 ? 7 : 2;
}

int
main(int argc, char *argv[])
{
	/*
	 * A reader that went away, or a file at its size limit, must fail the
	 * write, not turn the verdict into a signal.
	 */
#ifdef SIGPIPE
	(void)signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
	(void)signal(SIGXFSZ, SIG_IGN);
#endif
	puts(marker);
	if (argc < 2)
		return 0;
	return match_marker(argv[1]);
}
