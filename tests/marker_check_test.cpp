// Starts marker_check as a separate process with an exact argument vector
// and checks its exit status, the bytes on its standard output and that its
// standard error stays empty.  The program under test is MARKER_CHECK_PROGRAM
// from the environment, or else the build tree's (MARKER_CHECK), so the same
// table runs against every build and every shipped copy of it.  On Linux,
// MARKER_CHECK_QEMU names a qemu-user command to start a foreign program with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

// A run that takes longer has hung: it is killed and the case fails.
constexpr int deadline_seconds = 20;

// Made absolute before the tests move into their scratch directory.
const std::string program_under_test = [] {
	const char *p = std::getenv("MARKER_CHECK_PROGRAM");
	return fs::absolute(p != nullptr && *p != '\0' ? p : MARKER_CHECK)
	    .string();
}();

// How the child's standard output is connected.
enum class Out {
	pipe,        // read by the test
	file,        // a regular file, read back after the run
	closed,      // no descriptor at all
	full,        // /dev/full: every write fails with ENOSPC
	reader_gone, // a pipe whose read end is already closed
	size_limit,  // a regular file, with the file-size limit at 0
};

// How the child's standard input is connected.
enum class In {
	null,      // /dev/null, or NUL
	open_pipe, // a pipe the test holds open and never writes to
};

struct Result {
	// The exit status, or 128 + the signal's number if one killed it.
	int status = -1;
	// Standard output, if it went to a pipe or file the test reads.
	std::string out;
	std::string err;
};

// A child that did not run at all must never pass for a verdict.
void
check_started(const Result &r, const std::string &program)
{
	if (r.status == 127)
		ADD_FAILURE() << "status 127: " << program
		              << " could not be started (missing, or not built "
		                 "for this machine); this is not a verdict";
}

std::string
read_file(const char *path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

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

// Starts a program from a raw command line, which its runtime splits.
Result
run_command_line(std::string cmdline, Out out = Out::pipe, In in = In::null,
                 const std::string &program = program_under_test)
{
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	HANDLE in_rd = nullptr, in_wr = nullptr;
	if (in == In::open_pipe) {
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
		wr = CreateFileA("stdout.txt", GENERIC_WRITE, 0, &inherit,
		                 CREATE_ALWAYS, 0, nullptr);
	}

	STARTUPINFOA si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = in_rd;
	si.hStdOutput = wr; // null for Out::closed
	si.hStdError = err_wr;
	PROCESS_INFORMATION pi{};
	Result r;
	BOOL started =
	    CreateProcessA(program.c_str(), cmdline.data(), nullptr, nullptr,
	                   TRUE, 0, nullptr, nullptr, &si, &pi);
	CloseHandle(in_rd);
	CloseHandle(err_wr);
	if (wr)
		CloseHandle(wr);
	if (started) {
		// The child writes one short line, which fits in any pipe, so
		// waiting before reading cannot block it.
		if (WaitForSingleObject(pi.hProcess, deadline_seconds * 1000) !=
		    WAIT_OBJECT_0) {
			TerminateProcess(pi.hProcess, 255);
			WaitForSingleObject(pi.hProcess, INFINITE);
			ADD_FAILURE() << "the program did not end within "
			              << deadline_seconds << " s";
		}
		DWORD code;
		GetExitCodeProcess(pi.hProcess, &code);
		r.status = static_cast<int>(code);
		CloseHandle(pi.hProcess);
		CloseHandle(pi.hThread);
		if (rd)
			r.out = read_handle(rd);
		if (out == Out::file)
			r.out = read_file("stdout.txt");
		r.err = read_handle(err_rd);
		check_started(r, program);
	} else {
		ADD_FAILURE() << "CreateProcess " << program
		              << " failed: " << GetLastError();
	}
	if (rd)
		CloseHandle(rd);
	if (in_wr)
		CloseHandle(in_wr);
	CloseHandle(err_rd);
	return r;
}

std::string
command_line(const std::vector<std::string> &argv)
{
	std::string cmdline;
	for (const auto &arg : argv)
		cmdline += (cmdline.empty() ? "" : " ") + quote(arg);
	return cmdline;
}

Result
run(const std::vector<std::string> &argv, Out out = Out::pipe, In in = In::null,
    const std::string &program = program_under_test)
{
	return run_command_line(command_line(argv), out, in, program);
}

#else

// The qemu-user command to start the program with, such as
// "qemu-arm -L /usr/arm-linux-gnueabihf", split on blanks; empty if none.
const std::vector<std::string> qemu = [] {
	std::vector<std::string> w;
	const char *s = std::getenv("MARKER_CHECK_QEMU");
	std::istringstream in(s != nullptr ? s : "");
	for (std::string word; in >> word;)
		w.push_back(word);
	return w;
}();

// The vector to exec.  Under qemu-user the program's own argv[0] is set
// with -0, so the program still sees exactly ARGS.
std::vector<std::string>
exec_vector(const std::vector<std::string> &args, const std::string &program)
{
	if (qemu.empty())
		return args;
	std::vector<std::string> v = qemu;
	v.push_back("-0");
	v.push_back(args.empty() ? "" : args[0]);
	v.push_back(program);
	if (!args.empty())
		v.insert(v.end(), args.begin() + 1, args.end());
	return v;
}

std::string
drain(int fd)
{
	std::string s;
	char buf[4096];
	for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
		s.append(buf, static_cast<size_t>(n));
	close(fd);
	return s;
}

// Waits for the child until the deadline, then kills it.
int
wait_for(pid_t pid)
{
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::seconds(deadline_seconds);
	int status;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			ADD_FAILURE() << "the program did not end within "
			              << deadline_seconds << " s";
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Result
run(const std::vector<std::string> &args, Out out = Out::pipe, In in = In::null,
    const std::string &program = program_under_test)
{
	std::vector<std::string> vec = exec_vector(args, program);
	std::vector<char *> argv;
	argv.reserve(vec.size() + 1);
	for (auto &arg : vec)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	const std::string &path = qemu.empty() ? program : qemu[0];

	// Every descriptor the test keeps is close-on-exec: the child gets
	// only what the file actions give it.
	int out_fds[2] = {-1, -1};
	int err_fds[2] = {-1, -1};
	int in_fds[2] = {-1, -1};
	if (pipe2(err_fds, O_CLOEXEC) != 0 ||
	    ((out == Out::pipe || out == Out::reader_gone) &&
	     pipe2(out_fds, O_CLOEXEC) != 0) ||
	    (in == In::open_pipe && pipe2(in_fds, O_CLOEXEC) != 0)) {
		ADD_FAILURE() << "pipe2 failed";
		return {};
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (in == In::open_pipe)
		posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
	else
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null",
		                                 O_RDONLY, 0);
	switch (out) {
	case Out::pipe:
		posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
		break;
	case Out::reader_gone:
		close(out_fds[0]);
		out_fds[0] = -1;
		posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
		break;
	case Out::file:
	case Out::size_limit:
		posix_spawn_file_actions_addopen(&actions, 1, "stdout.txt",
		                                 O_WRONLY | O_CREAT | O_TRUNC,
		                                 0600);
		break;
	case Out::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	case Out::full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full",
		                                 O_WRONLY, 0);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);

	// The child must meet each signal a write can raise with its default
	// action, whatever this process inherited, or a missing guard in the
	// program would go unseen.
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	sigset_t sigs;
	sigemptyset(&sigs);
	posix_spawnattr_setsigmask(&attr, &sigs);
	sigaddset(&sigs, SIGPIPE);
	sigaddset(&sigs, SIGXFSZ);
	posix_spawnattr_setsigdefault(&attr, &sigs);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK |
	                                    POSIX_SPAWN_SETSIGDEF);

	// posix_spawn cannot set a limit for the child alone, so the limit is
	// this process's for as long as the spawn takes; nothing is written
	// meanwhile.
	rlimit fsize{};
	getrlimit(RLIMIT_FSIZE, &fsize);
	if (out == Out::size_limit) {
		rlimit zero = fsize;
		zero.rlim_cur = 0;
		setrlimit(RLIMIT_FSIZE, &zero);
	}
	pid_t pid;
	int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(),
	                     environ);
	if (out == Out::size_limit)
		setrlimit(RLIMIT_FSIZE, &fsize);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	close(err_fds[1]);
	if (out_fds[1] != -1)
		close(out_fds[1]);
	if (in_fds[0] != -1)
		close(in_fds[0]);

	Result r;
	if (rc != 0) {
		ADD_FAILURE() << "posix_spawn " << path << " failed: " << rc;
		close(err_fds[0]);
		if (out_fds[0] != -1)
			close(out_fds[0]);
	} else {
		// One short line fits in any pipe, so waiting before reading
		// cannot block the child.
		r.status = wait_for(pid);
		if (out_fds[0] != -1)
			r.out = drain(out_fds[0]);
		if (out == Out::file || out == Out::size_limit)
			r.out = read_file("stdout.txt");
		r.err = drain(err_fds[0]);
		check_started(r, program);
	}
	if (in_fds[1] != -1)
		close(in_fds[1]);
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
		// A name that is already taken, by anything, is never used.
		do
			dir_ = fs::temp_directory_path() /
			       ("marker_check_test." +
			        std::to_string(std::random_device{}()));
		while (!fs::create_directory(dir_));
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
    // There are no options: these are compared like any other argument.
    {"Help", {"marker_check", "--help"}, 2},
    {"Version", {"marker_check", "--version"}, 2},
    {"Dash", {"marker_check", "-"}, 2},
    {"DoubleDash", {"marker_check", "--"}, 2},
    {"DoubleDashThenMarker", {"marker_check", "--", marker}, 2},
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

// Whatever a caller connects to standard input and output, the status
// follows the argument alone and standard error stays empty.
struct Condition {
	const char *name;
	Out out;
	In in;
	// What reaches the pipe or file the test reads, if it reads one.
	std::optional<std::string> seen;
};

std::ostream &
operator<<(std::ostream &os, const Condition &c)
{
	return os << c.name;
}

const Condition conditions[] = {
    {"File", Out::file, In::null, marker_line},
    // A read of standard input would wait for ever on this pipe.
    {"StdinPipeLeftOpen", Out::pipe, In::open_pipe, marker_line},
    {"ClosedStdout", Out::closed, In::null, std::nullopt},
    {"PipeWithoutReader", Out::reader_gone, In::null, std::nullopt},
#ifndef _WIN32
    {"FullDevice", Out::full, In::null, std::nullopt},
    {"FileSizeLimitZero", Out::size_limit, In::null, ""},
#endif
};

const Case verdicts[] = {
    {"NoArgument", {"marker_check"}, 0},
    {"Marker", {"marker_check", marker}, 7},
    {"Other", {"marker_check", "other"}, 2},
};

std::string
condition_name(const testing::TestParamInfo<std::tuple<Condition, Case>> &info)
{
	return std::string(std::get<0>(info.param).name) + "_" +
	       std::get<1>(info.param).name;
}

class Conditions : public testing::TestWithParam<std::tuple<Condition, Case>> {
};

TEST_P(Conditions, StatusFollowsArgumentAlone)
{
	const auto &[condition, c] = GetParam();
	Result r = run(c.argv, condition.out, condition.in);
	EXPECT_EQ(r.status, c.status);
	if (condition.seen) {
		EXPECT_EQ(r.out, *condition.seen);
	}
	EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, Conditions,
                         testing::Combine(testing::ValuesIn(conditions),
                                          testing::ValuesIn(verdicts)),
                         condition_name);

#ifdef _WIN32
// The command lines the tests build must reach a program as the argument
// vector they stand for: argv_echo.exe, built beside this driver, writes
// back each argument it receives.
struct RoundTrip {
	const char *name;
	std::vector<std::string> args;
};

std::ostream &
operator<<(std::ostream &os, const RoundTrip &t)
{
	return os << t.name;
}

const RoundTrip round_trips[] = {
    {"Marker", {marker}},
    {"TrailingBackslashes", {"a\\", "b\\\\", "c\\\\\\"}},
    {"TrailingBackslashInBlanks", {"dir with blank\\"}},
    {"EscapedQuote", {"\\\"", "a\\\"b", "\"", "\"\""}},
    {"BackslashesBeforeQuote", {"a\\\\\"b", "\\\\\\\"" + marker}},
    {"BlanksAndTabs", {" ", "\t", "a b", "a\tb", " " + marker + " "}},
    {"Empty", {"", marker, ""}},
    {"InnerBackslashes", {"C:\\dir\\file", "\\\\server\\share"}},
    {"Wildcards", {"*", "TOLVANIC_*", "?"}},
};

class QuotedCommandLine : public testing::TestWithParam<RoundTrip> {};

TEST_P(QuotedCommandLine, SplitsBackIntoTheSameArguments)
{
	std::vector<std::string> argv{"argv_echo"};
	argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
	char self[MAX_PATH];
	GetModuleFileNameA(nullptr, self, sizeof self);
	Result r =
	    run(argv, Out::pipe, In::null,
	        (fs::path(self).parent_path() / "argv_echo.exe").string());
	std::string want;
	for (const auto &arg : argv)
		want += arg + '\0';
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, want) << "command line: " << command_line(argv);
	EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, QuotedCommandLine,
                         testing::ValuesIn(round_trips), param_name<RoundTrip>);
#endif

} // namespace
