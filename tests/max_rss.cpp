// usage: max_rss PROGRAM [ARG...]
// Runs PROGRAM, with PROGRAM as its argv[0], the arguments given and this
// program's environment, and exits with its status (128 + the number of
// the signal that ended it).  Once it has ended, writes its maximum
// resident set size in kB, as wait4 gives it, on standard error; PROGRAM's
// own output goes where this program's does.
//
// So that the figure repeats from run to run, PROGRAM runs on one CPU and
// at the addresses it would get without randomization: the kernel counts a
// process's pages per CPU, in batches, and which pages it maps around each
// fault depends on where each library lands.  A kernel that refuses to
// turn randomization off gives no figure: status 125 and a line that says
// so.  The figure also counts what the child of this program held before
// its exec: fork, not vfork, so that it is only the pages this program has
// written, and this program is linked statically
// (tests/build-and-package.cmake).
#include <sys/personality.h>
// struct rusage, whose own header is private (bits/): clang-tidy 19 would
// drop this one, and then the type is incomplete.
#include <sys/resource.h> // NOLINT(misc-include-cleaner)
#include <sys/wait.h>

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int
fail(const char *what)
{
	(void)fprintf(stderr, "max_rss: %s: %s\n", what, strerror(errno));
	return 125;
}

int
main(int argc, char *argv[])
{
	if (argc < 2) {
		(void)fputs("usage: max_rss PROGRAM [ARG...]\n", stderr);
		return 125;
	}
	cpu_set_t one;
	CPU_ZERO(&one);
	const int cpu = sched_getcpu();
	if (cpu == -1)
		return fail("sched_getcpu");
	CPU_SET(cpu, &one);
	if (sched_setaffinity(0, sizeof one, &one) == -1)
		return fail("sched_setaffinity");
	const int persona = personality(0xffffffff);
	if (persona == -1 ||
	    personality(static_cast<unsigned long>(persona) |
	                ADDR_NO_RANDOMIZE) == -1 ||
	    (personality(0xffffffff) & ADDR_NO_RANDOMIZE) == 0)
		return fail("cannot turn address-space randomization off");

	const pid_t pid = fork();
	if (pid == -1)
		return fail("fork");
	if (pid == 0) {
		execv(argv[1], argv + 1);
		fail(argv[1]);
		_exit(127);
	}
	int status;
	struct rusage usage;
	if (wait4(pid, &status, 0, &usage) != pid)
		return fail("wait4");
	// The caller reads no figure where this fails.
	(void)fprintf(stderr, "%ld\n", usage.ru_maxrss);
	return WIFSIGNALED(status) ? 128 + WTERMSIG(status)
	                           : WEXITSTATUS(status);
}
