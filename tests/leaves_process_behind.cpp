// Behaves as the program does for the marker, but leaves a process of its
// own holding standard output for a minute: the Windows driver must fail
// the case at its deadline, saying why, and end that process.
#include <stdio.h>

#include <windows.h>

int
main(int argc, char * /*argv*/[])
{
	// The driver passes one argument; the child gets two.
	if (argc > 2) {
		Sleep(60000);
		return 0;
	}
	puts(MARKER_CHECK_MARKER); // and the status: tests/windows.cmake
	fflush(stdout);
	wchar_t self[MAX_PATH];
	if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
		return 99;
	wchar_t cmdline[] = L"leaves_process_behind child 60s";
	STARTUPINFOW si{};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi{};
	if (!CreateProcessW(self, cmdline, nullptr, nullptr, TRUE, 0, nullptr,
	                    nullptr, &si, &pi))
		return 99;
	return MARKER_CHECK_STATUS_MARKER;
}
