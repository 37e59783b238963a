// Starts marker_check as a separate process with an exact argument vector
// and checks its exit status, the bytes on its standard output and that its
// standard error stays empty.  MARKER_CHECK is the path of the program under
// test; the same table runs against every build of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string marker = "TOLVANIC_QUESKORIMBLE";
#ifdef _WIN32
const std::string marker_line = marker + "\r\n"; // text mode
#else
const std::string marker_line = marker + "\n";
#endif

// How the child's standard output is connected.
enum class Out { pipe, closed, full, widowed };

struct Result {
	// The exit status, or 128 + the signal's number if one killed it.
	int status = -1;
	// Standard output, empty unless connected to a pipe we read.
	std::string out;
	std::string err;
};

#ifdef _WIN32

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

// Starts the program from a raw command line, which its runtime splits.
Result
run_command_line(std::string cmdline, Out out = Out::pipe)
{
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
	                        OPEN_EXISTING, 0, nullptr);
	HANDLE err =
	    CreateFileA("stderr.tmp", GENERIC_READ | GENERIC_WRITE,
	                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
	                CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
	HANDLE rd = nullptr, wr = nullptr;
	if (out == Out::pipe || out == Out::widowed) {
		CreatePipe(&rd, &wr, &inherit, 0);
		SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
		if (out == Out::widowed) {
			CloseHandle(rd);
			rd = nullptr;
		}
	}

	STARTUPINFOA si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = in;
	si.hStdOutput = wr; // null for Out::closed
	si.hStdError = err;
	PROCESS_INFORMATION pi{};
	Result r;
	BOOL started =
	    CreateProcessA(MARKER_CHECK, cmdline.data(), nullptr, nullptr, TRUE,
	                   0, nullptr, nullptr, &si, &pi);
	CloseHandle(in);
	if (wr)
		CloseHandle(wr);
	if (started) {
		if (rd)
			r.out = read_handle(rd);
		WaitForSingleObject(pi.hProcess, INFINITE);
		DWORD code;
		GetExitCodeProcess(pi.hProcess, &code);
		r.status = static_cast<int>(code);
		CloseHandle(pi.hProcess);
		CloseHandle(pi.hThread);
		SetFilePointer(err, 0, nullptr, FILE_BEGIN);
		r.err = read_handle(err);
	} else {
		ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
	}
	if (rd)
		CloseHandle(rd);
	CloseHandle(err);
	return r;
}

Result
run(const std::vector<std::string> &argv, Out out = Out::pipe)
{
	std::string cmdline;
	for (const auto &arg : argv)
		cmdline += (cmdline.empty() ? "" : " ") + quote(arg);
	return run_command_line(cmdline, out);
}

#else

std::string
read_all(std::FILE *f)
{
	std::string s;
	char buf[4096];
	std::rewind(f);
	for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
		s.append(buf, n);
	return s;
}

Result
run(const std::vector<std::string> &args, Out out = Out::pipe)
{
	std::vector<char *> argv;
	argv.reserve(args.size() + 1);
	for (const auto &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	std::FILE *err = std::tmpfile();
	if (err == nullptr) {
		ADD_FAILURE() << "tmpfile failed";
		return {};
	}
	int fds[2] = {-1, -1};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	switch (out) {
	case Out::pipe:
	case Out::widowed:
		if (pipe2(fds, O_CLOEXEC) != 0)
			ADD_FAILURE() << "pipe2 failed";
		if (out == Out::widowed) {
			close(fds[0]);
			fds[0] = -1;
		}
		posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
		break;
	case Out::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	case Out::full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full",
		                                 O_WRONLY, 0);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);

	// The child must meet SIGPIPE with its default action, whatever this
	// process inherited, or a missing guard in the program would go unseen.
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	sigset_t sigs;
	sigemptyset(&sigs);
	posix_spawnattr_setsigmask(&attr, &sigs);
	sigaddset(&sigs, SIGPIPE);
	posix_spawnattr_setsigdefault(&attr, &sigs);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK |
	                                    POSIX_SPAWN_SETSIGDEF);

	Result r;
	pid_t pid;
	int rc = posix_spawn(&pid, MARKER_CHECK, &actions, &attr, argv.data(),
	                     environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (fds[1] != -1)
		close(fds[1]);
	if (rc == 0 && fds[0] != -1) {
		char buf[4096];
		for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
			r.out.append(buf, static_cast<size_t>(n));
	}
	if (fds[0] != -1)
		close(fds[0]);
	if (rc != 0) {
		ADD_FAILURE() << "posix_spawn failed: " << rc;
	} else {
		int status;
		waitpid(pid, &status, 0);
		r.status = WIFEXITED(status) ? WEXITSTATUS(status)
		                             : 128 + WTERMSIG(status);
	}
	r.err = read_all(err);
	(void)std::fclose(err);
	return r;
}

#endif

// What every run must show: the status, exactly the marker line, no errors.
void
expect_run(const Result &r, int status)
{
	EXPECT_EQ(r.status, status);
	EXPECT_EQ(r.out, marker_line);
	EXPECT_EQ(r.err, "");
}

// Every case runs in a directory holding a file named like the marker, so a
// wildcard argument would match it if the runtime expanded wildcards.
class MarkerDirectory : public testing::Environment {
public:
	void
	SetUp() override
	{
		dir_ = fs::temp_directory_path() /
		       ("marker_check_test." +
		        std::to_string(std::random_device{}()));
		fs::create_directory(dir_);
		std::ofstream(dir_ / marker).put('\n');
		previous_ = fs::current_path();
		fs::current_path(dir_);
	}
	void
	TearDown() override
	{
		fs::current_path(previous_);
		fs::remove_all(dir_);
	}

private:
	fs::path dir_, previous_;
};

const auto *const marker_directory =
    testing::AddGlobalTestEnvironment(new MarkerDirectory);

struct Case {
	const char *name;
	std::vector<std::string> argv;
	int status;
};

std::ostream &
operator<<(std::ostream &os, const Case &c)
{
	return os << c.name;
}

template <class T>
std::string
param_name(const testing::TestParamInfo<T> &info)
{
	return info.param.name;
}

// argv[0] is deliberately not the program's path: nothing may depend on it.
const Case argument_cases[] = {
    {"NoArgument", {"marker_check"}, 0},
    {"Marker", {"marker_check", marker}, 7},
    {"MarkerThenMore", {"marker_check", marker, "extra", "x"}, 7},
    {"MarkerThenEmpty", {"marker_check", marker, ""}, 7},
    {"LowerCase", {"marker_check", "tolvanic_queskorimble"}, 2},
    {"LastLetterLowerCase", {"marker_check", "TOLVANIC_QUESKORIMBLe"}, 2},
    {"FirstLetterDiffers", {"marker_check", "XOLVANIC_QUESKORIMBLE"}, 2},
    {"MarkerWithSuffix", {"marker_check", marker + "E"}, 2},
    {"ProperPrefix", {"marker_check", "TOLVANIC_QUESKORIMBL"}, 2},
    {"Empty", {"marker_check", ""}, 2},
    {"EmptyThenMarker", {"marker_check", "", marker}, 2},
    {"LeadingBlank", {"marker_check", " " + marker}, 2},
    {"TrailingBlank", {"marker_check", marker + " "}, 2},
    {"TrailingNewline", {"marker_check", marker + "\n"}, 2},
    {"InQuotes", {"marker_check", "\"" + marker + "\""}, 2},
    {"MarkerSecond", {"marker_check", "other", marker}, 2},
    {"OtherWord", {"marker_check", "hello"}, 2},
    {"NonAsciiSuffix", {"marker_check", marker + "\xc3\xa9"}, 2},
    {"ProgramNameIsMarker", {marker}, 0},
    {"ProgramNameIsMarkerThenOther", {marker, "other"}, 2},
    {"QuestionMarkWildcard", {"marker_check", "TOLVANIC_QUESKORIMBL?"}, 2},
    {"StarWildcard", {"marker_check", "TOLVANIC_*"}, 2},
    {"LoneStar", {"marker_check", "*"}, 2},
};

class Arguments : public testing::TestWithParam<Case> {};

TEST_P(Arguments, StatusOutputAndQuietStderr)
{
	expect_run(run(GetParam().argv), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments, testing::ValuesIn(argument_cases),
                         param_name<Case>);

// An exec with no argument vector at all: some kernels pass it through as
// argc == 0, Linux inserts one empty entry; the status is 0 either way.
TEST(EmptyVector, WritesMarkerAndExitsZero)
{
#ifdef _WIN32
	expect_run(run_command_line(""), 0);
#else
	expect_run(run({}), 0);
#endif
}

#ifdef _WIN32
// A Windows caller hands over one command line, which the runtime splits.
struct CommandLine {
	const char *name;
	std::string line;
	int status;
};

std::ostream &
operator<<(std::ostream &os, const CommandLine &c)
{
	return os << c.name;
}

const CommandLine command_lines[] = {
    {"Bare", "marker_check.exe " + marker, 7},
    {"Quoted", "marker_check.exe \"" + marker + "\"", 7},
    {"PartlyQuoted", "marker_check.exe TOLVANIC_\"QUESKORIMBLE\"", 7},
    {"ExtraBlanks", "marker_check.exe  \t " + marker + "  ", 7},
    {"MarkerThenMore", "marker_check.exe " + marker + " more \"\"", 7},
    {"QuotedProgramName", "\"marker check.exe\" " + marker, 7},
    {"QuotedWithBlank", "marker_check.exe \"" + marker + " \"", 2},
    {"EmptyQuoted", "marker_check.exe \"\"", 2},
    {"EmptyQuotedThenMarker", "marker_check.exe \"\" " + marker, 2},
    {"MarkerSecond", "marker_check.exe other " + marker, 2},
    {"EscapedQuotes", "marker_check.exe \\\"" + marker + "\\\"", 2},
    {"QuestionMarkWildcard", "marker_check.exe TOLVANIC_QUESKORIMBL?", 2},
    {"StarWildcard", "marker_check.exe TOLVANIC_*", 2},
    {"QuotedWildcard", "marker_check.exe \"TOLVANIC_*\"", 2},
    {"ProgramNameOnly", "marker_check.exe", 0},
    {"TrailingBlanksOnly", "marker_check.exe   ", 0},
    {"ProgramNameIsMarker", marker, 0},
};

class CommandLines : public testing::TestWithParam<CommandLine> {};

TEST_P(CommandLines, StatusOutputAndQuietStderr)
{
	expect_run(run_command_line(GetParam().line), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, testing::ValuesIn(command_lines),
                         param_name<CommandLine>);
#endif

// A standard output that cannot be written must not change the verdict.
struct Failure {
	const char *name;
	Out out;
};

std::ostream &
operator<<(std::ostream &os, const Failure &f)
{
	return os << f.name;
}

const Failure write_failures[] = {
    {"ClosedStdout", Out::closed},
#ifndef _WIN32
    {"FullDevice", Out::full},
#endif
    {"PipeWithoutReader", Out::widowed},
};

const Case verdicts[] = {
    {"NoArgument", {"marker_check"}, 0},
    {"Marker", {"marker_check", marker}, 7},
    {"Other", {"marker_check", "other"}, 2},
};

std::string
failure_name(const testing::TestParamInfo<std::tuple<Failure, Case>> &info)
{
	return std::string(std::get<0>(info.param).name) + "_" +
	       std::get<1>(info.param).name;
}

class WriteFailure : public testing::TestWithParam<std::tuple<Failure, Case>> {
};

TEST_P(WriteFailure, StatusFollowsArgumentAlone)
{
	const auto &[failure, c] = GetParam();
	Result r = run(c.argv, failure.out);
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFailure,
                         testing::Combine(testing::ValuesIn(write_failures),
                                          testing::ValuesIn(verdicts)),
                         failure_name);

} // namespace
