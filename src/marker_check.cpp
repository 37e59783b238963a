/*
 * marker_check: print the marker line, then exit 7 if the first argument is
 * the marker, 2 if it is anything else and 0 if there is none.
 */
#ifndef __wasi__ /* see main() */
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
	 * write, not turn the verdict into a signal.  WASI's signals would act
	 * inside the module alone: what a failed write does to the process
	 * that runs it is the runtime's business.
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
