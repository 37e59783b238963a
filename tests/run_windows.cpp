// run() on Windows: CreateProcessW with one command line, quoted so that the
// child's runtime splits it back into the exact vector.  Command lines are
// UTF-8 here and UTF-16 for the child, so that a case can pass characters
// that the driver's own ANSI code page cannot hold: CreateProcessA would
// best-fit them before the child ever saw them.
#include "run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

namespace {

// Appends S, in code page CP, to W as UTF-16; fails the case if S is not
// valid in it, rather than pass on U+FFFD in its place.
void
append_wide(std::wstring &w, const std::string &s, UINT cp)
{
	if (s.empty())
		return;
	int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, s.data(),
	                            static_cast<int>(s.size()), nullptr, 0);
	if (n == 0) {
		ADD_FAILURE() << "not valid in code page " << cp << ": " << s;
		return;
	}
	size_t at = w.size();
	w.resize(at + static_cast<size_t>(n));
	MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), &w[at],
	                    n);
}

// UTF-8 cannot hold a lone surrogate, which a Windows caller can pass: the
// tables write one as its three bytes (ED A0..BF 80..BF, as WTF-8 does),
// and it becomes that one UTF-16 unit.
std::wstring
widen(const std::string &s)
{
	std::wstring w;
	size_t begin = 0;
	for (size_t i = 0; i + 2 < s.size(); ++i) {
		auto b0 = static_cast<unsigned char>(s[i]);
		auto b1 = static_cast<unsigned char>(s[i + 1]);
		auto b2 = static_cast<unsigned char>(s[i + 2]);
		if (b0 != 0xed || (b1 & 0xe0) != 0xa0 || (b2 & 0xc0) != 0x80)
			continue;
		append_wide(w, s.substr(begin, i - begin), CP_UTF8);
		w += static_cast<wchar_t>(0xd000 | (b1 & 0x3f) << 6 |
		                          (b2 & 0x3f));
		i += 2;
		begin = i + 1;
	}
	append_wide(w, s.substr(begin), CP_UTF8);
	return w;
}

// Quotes one argument so that the runtime's splitting gives it back as is.
std::string
quote(const std::string &arg)
{
	if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
		return arg;
	std::string q = "\"";
	for (auto it = arg.begin();; ++it) {
		size_t slashes = 0;
		for (; it != arg.end() && *it == '\\'; ++it)
			++slashes;
		if (it == arg.end()) {
			q.append(slashes * 2, '\\');
			break;
		}
		q.append(*it == '"' ? slashes * 2 + 1 : slashes, '\\');
		q += *it;
	}
	return q + '"';
}

std::string
read_handle(HANDLE h)
{
	std::string s;
	char buf[4096];
	DWORD n;
	while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
		s.append(buf, n);
	return s;
}

// Reads a pipe to its end on a thread of its own, so that the caller can
// bound the whole run: a pipe stays open as long as anything holds its
// write end, the program or a process it started.
struct Reader {
	HANDLE pipe;
	std::string text;
	HANDLE thread = nullptr;

	explicit Reader(HANDLE p) : pipe(p)
	{
	}

	static DWORD WINAPI
	read_to_end(void *self)
	{
		auto *r = static_cast<Reader *>(self);
		r->text = read_handle(r->pipe);
		return 0;
	}

	void
	start()
	{
		thread =
		    CreateThread(nullptr, 0, read_to_end, this, 0, nullptr);
		if (thread == nullptr)
			ADD_FAILURE()
			    << "CreateThread failed: " << GetLastError();
	}
};

std::string
read_file(const std::string &path)
{
	HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
	                       nullptr, OPEN_EXISTING, 0, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return "";
	std::string s = read_handle(h);
	CloseHandle(h);
	return s;
}

// The child's environment block: the driver's with TEMP and TMP its own,
// or empty, a block of just its terminator.  Under Wine, the child then
// holds what Wine adds to every process for itself (seen under Wine 8:
// WINEDATADIR, WINEHOMEDIR, WINECONFIGDIR, WINEDLLDIR0, WINELOADER,
// WINEUSERNAME, WINEDLLOVERRIDES, WINEUSERLOCALE, SystemDrive and
// SystemRoot); Windows adds nothing.
std::wstring
environment_block(Env env)
{
	std::wstring block;
	if (env == Env::inherited) {
		std::wstring tmp;
		append_wide(tmp, scratch().dir, CP_ACP);
		wchar_t *strings = GetEnvironmentStringsW();
		for (const wchar_t *e = strings; *e != L'\0';
		     e += std::wcslen(e) + 1) {
			if (_wcsnicmp(e, L"TEMP=", 5) != 0 &&
			    _wcsnicmp(e, L"TMP=", 4) != 0)
				block.append(e).push_back(L'\0');
		}
		FreeEnvironmentStringsW(strings);
		for (const wchar_t *name : {L"TEMP=", L"TMP="})
			block.append(name).append(tmp).push_back(L'\0');
	}
	block.push_back(L'\0');
	if (block.size() == 1)
		block.push_back(L'\0');
	return block;
}

} // namespace

std::string
command_line(const std::vector<std::string> &argv)
{
	if (argv.empty())
		return "";
	const std::string &name = argv[0];
	if (name.find('"') != std::string::npos)
		ADD_FAILURE()
		    << "a program name cannot hold a quotation mark: " << name;
	std::string cmdline = name;
	if (name.empty() || name.find_first_of(" \t") != std::string::npos)
		cmdline = '"' + name + '"';
	for (auto arg = argv.begin() + 1; arg != argv.end(); ++arg)
		cmdline += " " + quote(*arg);
	return cmdline;
}

std::string
env_description()
{
	return "nothing of the driver's (Wine adds its own WINE* variables, "
	       "SystemDrive and SystemRoot)";
}

Result
run(const std::vector<std::string> &argv, const Setting &setting,
    const std::string &program)
{
	return run_command_line(command_line(argv), setting, program);
}

Result
run_command_line(const std::string &cmdline, const Setting &setting,
                 const std::string &program)
{
	const Out out = setting.out;
	const std::string &out_file = scratch().out_file;
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	HANDLE in_rd = nullptr, in_wr = nullptr;
	if (setting.in == In::open_pipe) {
		CreatePipe(&in_rd, &in_wr, &inherit, 0);
		SetHandleInformation(in_wr, HANDLE_FLAG_INHERIT, 0);
	} else {
		in_rd = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ,
		                    &inherit, OPEN_EXISTING, 0, nullptr);
	}
	HANDLE err_rd, err_wr;
	CreatePipe(&err_rd, &err_wr, &inherit, 0);
	SetHandleInformation(err_rd, HANDLE_FLAG_INHERIT, 0);
	HANDLE rd = nullptr, wr = nullptr;
	if (out == Out::pipe || out == Out::reader_gone) {
		CreatePipe(&rd, &wr, &inherit, 0);
		SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
		if (out == Out::reader_gone) {
			CloseHandle(rd);
			rd = nullptr;
		}
	} else if (out == Out::file) {
		wr = CreateFileA(out_file.c_str(), GENERIC_WRITE, 0, &inherit,
		                 CREATE_ALWAYS, 0, nullptr);
	} else if (out == Out::read_only_device) {
		wr = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
		                 OPEN_EXISTING, 0, nullptr);
	}

	STARTUPINFOW si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = in_rd;
	si.hStdOutput = wr; // null for Out::closed
	si.hStdError = err_wr;
	PROCESS_INFORMATION pi{};
	Result r;
	// The child and whatever it starts run in a job that ends them all
	// when its last handle closes: a case leaves no process behind.
	HANDLE job = CreateJobObjectW(nullptr, nullptr);
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
	limits.BasicLimitInformation.LimitFlags =
	    JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	if (job == nullptr ||
	    !SetInformationJobObject(job, JobObjectExtendedLimitInformation,
	                             &limits, sizeof limits))
		r.trouble.push_back("no job object: error " +
		                    std::to_string(GetLastError()));
	// The path is as the environment or the build gave it, in the ANSI
	// code page.  CreateProcessW may write to the command line.  The child
	// starts suspended, so that it is in the job before it can start
	// anything.
	std::wstring path;
	append_wide(path, program, CP_ACP);
	std::wstring line = widen(cmdline);
	std::wstring env = environment_block(setting.env);
	BOOL started =
	    CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
	                   CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
	                   env.data(), nullptr, &si, &pi);
	CloseHandle(in_rd);
	CloseHandle(err_wr);
	if (wr)
		CloseHandle(wr);
	if (started) {
		if (job != nullptr &&
		    !AssignProcessToJobObject(job, pi.hProcess))
			r.trouble.push_back(
			    "AssignProcessToJobObject failed: error " +
			    std::to_string(GetLastError()));
		ResumeThread(pi.hThread);
		// One deadline from the start to the last byte read: the run
		// is over when the child has exited and both pipes are at
		// their end, and whatever holds them open holds the run.
		// A reader that outlives the run (it never should) keeps
		// its memory.
		auto *out_reader = new Reader(rd);
		auto *err_reader = new Reader(err_rd);
		HANDLE waits[3] = {pi.hProcess};
		DWORD n = 1;
		for (Reader *reader : {out_reader, err_reader}) {
			if (reader->pipe == nullptr)
				continue;
			reader->start();
			if (reader->thread != nullptr)
				waits[n++] = reader->thread;
		}
		bool drained = true;
		DWORD waited = WaitForMultipleObjects(
		    n, waits, TRUE,
		    static_cast<DWORD>(deadline_seconds) * 1000);
		const std::string seconds = std::to_string(deadline_seconds);
		if (waited == WAIT_TIMEOUT) {
			if (WaitForSingleObject(pi.hProcess, 0) ==
			    WAIT_OBJECT_0)
				r.trouble.push_back(
				    "the program exited, but its standard "
				    "output or error was still open after " +
				    seconds +
				    " s: something it started holds it");
			else
				r.trouble.push_back(
				    "the program did not end within " +
				    seconds + " s");
			// Ending the job ends every writer, and so the reads.
			TerminateJobObject(job, 255);
			if (WaitForMultipleObjects(n, waits, TRUE, 5000) !=
			    WAIT_OBJECT_0) {
				drained = false;
				r.trouble.push_back(
				    "the program's pipes stayed open after its "
				    "job was ended");
			}
		} else if (waited != WAIT_OBJECT_0) {
			r.trouble.push_back(
			    "WaitForMultipleObjects failed: error " +
			    std::to_string(GetLastError()));
		}
		DWORD code;
		if (GetExitCodeProcess(pi.hProcess, &code)) {
			r.status = static_cast<int>(code);
			// An error's NTSTATUS: how an unhandled exception ends
			// a process.
			if (code >= 0xc0000000) {
				char hex[16];
				(void)std::snprintf(
				    hex, sizeof hex, "0x%lx",
				    static_cast<unsigned long>(code));
				r.trouble.push_back(
				    "the program ended abnormally, by "
				    "exception " +
				    std::string(hex));
			}
		} else {
			r.trouble.push_back(
			    "GetExitCodeProcess failed: error " +
			    std::to_string(GetLastError()));
		}
		CloseHandle(pi.hProcess);
		CloseHandle(pi.hThread);
		if (drained) {
			r.out = out_reader->text;
			r.err = err_reader->text;
			for (Reader *reader : {out_reader, err_reader}) {
				if (reader->thread != nullptr)
					CloseHandle(reader->thread);
				delete reader;
			}
		} else {
			rd = err_rd = nullptr; // still being read
		}
		if (out == Out::file)
			r.out = read_file(out_file);
	} else {
		r.trouble.push_back("CreateProcess " + program +
		                    " failed: error " +
		                    std::to_string(GetLastError()));
	}
	if (job != nullptr)
		CloseHandle(job);
	if (rd)
		CloseHandle(rd);
	if (in_wr)
		CloseHandle(in_wr);
	if (err_rd)
		CloseHandle(err_rd);
	return r;
}
