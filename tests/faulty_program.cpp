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
#include <sys/resource.h>
#endif

namespace {

const char marker[] = MARKER_CHECK_MARKER; // tests/driver-self-test.cmake

#if defined(STAND_IN_DIES) && defined(_WIN32)
// Wine answers an unhandled exception by starting its debugger; Windows,
// without one, ends the process with the exception's code, as this does.
LONG WINAPI
end_process(EXCEPTION_POINTERS * /*e*/)
{
	return EXCEPTION_EXECUTE_HANDLER;
}
#endif

} // namespace

int
main(int argc, char *argv[])
{
#if defined(STAND_IN_READS_STDIN)
	(void)getchar();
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
	const int status = argc < 2 ? 0 : strcmp(argv[1], marker) == 0 ? 7 : 2;
#if defined(STAND_IN_WRONG_STATUS)
	return status == 7 ? 2 : 7;
#else
	return status;
#endif
}
