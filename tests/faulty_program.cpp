// Test-only: the program, but wrong in exactly one way, named when it is
// built (STAND_IN_<FAULT>, tests/driver-self-test.cmake).  The driver must fail
// the case that fault breaks, and say what it saw.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#elif !defined(__wasi__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The marker and statuses: tests/driver-self-test.cmake.
const char marker[] = MARKER_CHECK_MARKER;

#if defined(STAND_IN_DIES) && defined(_WIN32)
// Wine answers an unhandled exception by starting its debugger; Windows,
// without one, ends the process with the exception's code, as this does.
LONG WINAPI
end_process(EXCEPTION_POINTERS * /*e*/)
{
	return EXCEPTION_EXECUTE_HANDLER;
}
#endif

#if defined(STAND_IN_WRITES_FILE)
// A log where it runs, and in each directory the environment names for
// such things.
void
write_log(const char *dir)
{
	if (dir == nullptr)
		return;
	char path[4096];
	(void)snprintf(path, sizeof path, "%s/marker_check.log", dir);
	if (FILE *f = fopen(path, "w"))
		(void)fclose(f);
}
#endif

} // namespace

int
main(int argc, char *argv[])
{
#if defined(STAND_IN_READS_STDIN)
	(void)getchar();
#elif defined(STAND_IN_READS_TTY)
	if (isatty(0))
		(void)getchar();
#elif defined(STAND_IN_SLEEPS)
	const timespec pause{0, 50000000};
	(void)nanosleep(&pause, nullptr);
#elif defined(STAND_IN_WRITES_FILE)
	write_log(".");
#if defined(_WIN32)
	write_log(getenv("TEMP"));
#else
	write_log(getenv("HOME"));
	write_log(getenv("TMPDIR"));
#endif
#endif
#if defined(STAND_IN_LINE_ON_STDERR)
	(void)fprintf(stderr, "%s\n", marker);
#elif defined(STAND_IN_NO_NEWLINE)
	(void)fputs(marker, stdout);
#elif defined(STAND_IN_WRONG_LINE_END) && defined(_WIN32)
	(void)_setmode(_fileno(stdout), _O_BINARY);
	(void)puts(marker);
#elif defined(STAND_IN_WRONG_LINE_END)
	(void)printf("%s\r\n", marker);
#else
	(void)puts(marker);
#endif
#if defined(STAND_IN_LINE_TWICE)
	(void)puts(marker);
#elif defined(STAND_IN_LEAVES_CHILD)
	// The child holds standard output for 3 s after the program exits.
	// A fork by system call: under qemu-user 7.2 here, glibc's fork()
	// leaves a child that spins, or under qemu-arm dies of SIGSEGV.
	(void)fflush(stdout);
#ifdef SYS_fork
	const long child = syscall(SYS_fork);
#else
	const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
	if (child == 0) {
		const timespec hold{3, 0};
		(void)syscall(SYS_nanosleep, &hold, nullptr);
		_exit(0);
	}
#elif defined(STAND_IN_BYTE_ON_STDERR)
	(void)fputc('x', stderr);
#elif defined(STAND_IN_DIES)
	(void)fflush(stdout);
#if defined(_WIN32)
	SetUnhandledExceptionFilter(end_process);
	__builtin_trap();
#elif defined(__wasi__)
	__builtin_trap();
#else
	const rlimit no_core{};
	(void)setrlimit(RLIMIT_CORE, &no_core);
	abort();
#endif
#endif
	const int status = argc < 2 ? MARKER_CHECK_STATUS_NO_ARGUMENT
	                   : strcmp(argv[1], marker) == 0
	                       ? MARKER_CHECK_STATUS_MARKER
	                       : MARKER_CHECK_STATUS_OTHER;
#if defined(STAND_IN_WRONG_STATUS)
	return status == MARKER_CHECK_STATUS_MARKER
	           ? MARKER_CHECK_STATUS_OTHER
	           : MARKER_CHECK_STATUS_MARKER;
#else
	return status;
#endif
}
