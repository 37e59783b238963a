// The program's contract, case by case: each case starts marker_check as a
// separate process with an exact argument vector (run.h) and checks its exit
// status, the bytes on its standard output and that its standard error stays
// empty.  The program under test is MARKER_CHECK_PROGRAM from the
// environment, or else the build tree's (MARKER_CHECK), so the same table
// runs against every build and every shipped copy of it.
#include "run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Made absolute at start-up, before the tests move into their scratch
// directory.
const std::string program = [] {
	const char *p = std::getenv("MARKER_CHECK_PROGRAM");
	return fs::absolute(p != nullptr && *p != '\0' ? p : MARKER_CHECK)
	    .string();
}();

} // namespace

const std::string &
program_under_test()
{
	return program;
}

const std::string &
runtime()
{
	static const std::string r = [] {
		const char *s = std::getenv("MARKER_CHECK_RUNTIME");
		return std::string(s != nullptr ? s : MARKER_CHECK_RUNTIME);
	}();
	return r;
}

namespace {

// What the runtime that runs a WASI module cannot give it, and why: the rows
// that need it skip under that runtime.
struct Limits {
	std::string closed_stdout;
	std::string argv0;
	std::string file_size_limit;
};

const Limits &
limits()
{
	static const Limits l = [] {
		const std::string &r = runtime();
		Limits why;
		if (r == "node" || r == "bun" || r == "bun-native" ||
		    r == "deno") {
			std::string name = "Bun";
			if (r == "node")
				name = "Node";
			else if (r == "deno")
				name = "Deno";
			why.closed_stdout =
			    name +
			    " opens /dev/null on a closed standard output "
			    "before the module runs: a module under " +
			    name + " never meets one";
		}
		if (r == "wasmedge")
			why.argv0 =
			    "WasmEdge names argv[0] itself, after the "
			    "module's file: no caller can give it another";
		if (r == "bun-native")
			why.argv0 =
			    "Bun names argv[0] itself, the module's "
			    "absolute path: no caller can give it another";
		if (r == "deno")
			why.file_size_limit =
			    "Deno writes its caches (DENO_DIR) as it starts, "
			    "and at a file-size limit of 0 dies there of "
			    "SIGXFSZ, before the module runs";
		return why;
	}();
	return l;
}

const std::string marker = MARKER_CHECK_MARKER;
#ifdef _WIN32
const std::string marker_line = marker + "\r\n"; // text mode
#else
const std::string marker_line = marker + "\n";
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
			       ("marker_check_driver." +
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

// The words near the marker, each made from it, so that every row stays
// near whatever the marker is.
const size_t middle = marker.size() / 2;
const std::string all_but_last = marker.substr(0, marker.size() - 1);
const std::string first_half = marker.substr(0, middle);
const std::string star_wildcard = first_half + "*";
const std::string question_mark_wildcard = all_but_last + "?";

// Each printable ASCII character as its fullwidth form, U+FF01 to U+FF5E
// (EF BC 81 to EF BD 9E in UTF-8), a blank as U+3000.
std::string
fullwidth(const std::string &s)
{
	std::string w;
	for (const char c : s) {
		if (c == ' ') {
			w += "\u3000";
		} else if (c > ' ' && c < 0x7f) {
			const unsigned u =
			    0xff01 + static_cast<unsigned>(c - '!');
			w += static_cast<char>(0xe0 | u >> 12);
			w += static_cast<char>(0x80 | (u >> 6 & 0x3f));
			w += static_cast<char>(0x80 | (u & 0x3f));
		} else {
			w += c;
		}
	}
	return w;
}

std::string
lower_case(std::string s)
{
	for (char &c : s)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return s;
}

std::string
last_letter_lower_case()
{
	std::string s = marker;
	const size_t i = s.find_last_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
	if (i != std::string::npos)
		s[i] = static_cast<char>(s[i] - 'A' + 'a');
	return s;
}

// The marker with the byte at I one bit off, the smallest change a byte can
// take: ASCII stays ASCII, so that a Windows command line holds it as is.
std::string
byte_changed(size_t i)
{
	std::string s = marker;
	s[i] = static_cast<char>(s[i] ^ 1);
	return s;
}

std::string
inserted(size_t at, const std::string &what)
{
	return std::string(marker).insert(at, what);
}

struct Case {
	const char *name;
	std::vector<std::string> argv;
	int status;
	// Why the marker cannot make this row, if it cannot.  Its initializer
	// lets a row leave it out without -Wmissing-field-initializers.
	std::string cannot{}; // NOLINT(readability-redundant-member-init)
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

// A word that must give 2; a marker too short or too plain to make it
// differ says so.
Case
near_marker(const char *name, const std::string &word)
{
	Case c{name, {"marker_check", word}, 2};
	if (word == marker)
		c.cannot = "this marker is its own " + std::string(name) +
		           ": the row has nothing to tell apart";
	return c;
}

// The marker with the first LETTER made WITH, a look-alike.
Case
look_alike(const char *name, char letter, const char *with)
{
	const size_t i = marker.find(letter);
	if (i == std::string::npos) {
		Case c{name, {"marker_check", marker}, 2};
		c.cannot = "the marker holds no '" + std::string(1, letter) +
		           "' to make a look-alike of";
		return c;
	}
	return near_marker(name, std::string(marker).replace(i, 1, with));
}

// argv[0] is deliberately not the program's path here: ProgramNames has the
// names a caller may give.
const Case argument_cases[] = {
    {"NoArgument", {"marker_check"}, 0},
    {"Marker", {"marker_check", marker}, 7},
    {"MarkerThenMore", {"marker_check", marker, "extra", "x"}, 7},
    {"MarkerThenEmpty", {"marker_check", marker, ""}, 7},
    near_marker("LowerCase", lower_case(marker)),
    near_marker("LastLetterLowerCase", last_letter_lower_case()),
    near_marker("FirstLetterDiffers",
                (marker[0] == 'X' ? "Y" : "X") + marker.substr(1)),
    near_marker("MarkerWithSuffix", marker + marker.back()),
    near_marker("ProperPrefix", all_but_last),
    // At the marker's length: a compare of the length and a few bytes at
    // each end passes all but one of these.
    near_marker("ByteChangedAtStart", byte_changed(0)),
    near_marker("ByteChangedInMiddle", byte_changed(middle)),
    near_marker("ByteChangedAtEnd", byte_changed(marker.size() - 1)),
    {"Empty", {"marker_check", ""}, 2},
    {"EmptyThenMarker", {"marker_check", "", marker}, 2},
    {"LeadingBlank", {"marker_check", " " + marker}, 2},
    {"TrailingBlank", {"marker_check", marker + " "}, 2},
    {"TrailingNewline", {"marker_check", marker + "\n"}, 2},
    {"InQuotes", {"marker_check", "\"" + marker + "\""}, 2},
    {"MarkerSecond", {"marker_check", "other", marker}, 2},
    {"OtherWord", {"marker_check", "hello"}, 2},
    {"NonAsciiSuffix", {"marker_check", marker + "\xc3\xa9"}, 2},
#ifndef _WIN32
    // Not UTF-8: a runtime that dropped the byte would see the marker.  A
    // Windows command line is UTF-16, which holds no such byte.
    near_marker("NonUtf8Inside", all_but_last + "\377" + marker.back()),
#endif
    near_marker("QuestionMarkWildcard", question_mark_wildcard),
    near_marker("StarWildcard", star_wildcard),
    {"LoneStar", {"marker_check", "*"}, 2},
    // There are no options: these are compared like any other argument.
    {"Help", {"marker_check", "--help"}, 2},
    {"Version", {"marker_check", "--version"}, 2},
    {"Dash", {"marker_check", "-"}, 2},
    {"DoubleDash", {"marker_check", "--"}, 2},
    {"DoubleDashThenMarker", {"marker_check", "--", marker}, 2},
    // Look-alikes (cmake/windows.cmake): without the manifest, best-fit
    // makes each the marker under the code pages named, as seen under Wine.
    // 1252, 1250, 1251, 1253, 1254, 1257:
    near_marker("FullwidthMarker", fullwidth(marker)),
    // 932, 936, 950:
    look_alike("ThornForT", 'T', "\u00de"),
    // 1250, 1251, 1253, 932, 949, 950:
    look_alike("OGraveForO", 'O', "\u00d2"),
    // 1252, 1250, 1251, 1253, 1254:
    look_alike("AMacronForA", 'A', "\u0100"),
    // 1252, 1250, 1251, 1253:
    look_alike("DottedIForI", 'I', "\u0130"),
    // 1252, 1250, 1254:
    look_alike("KelvinSignForK", 'K', "\u212a"),
    // 1252, 1250, 1254:
    look_alike("CombiningLowLineForUnderscore", '_', "\u0332"),
    // Nor may a conversion drop what cannot be seen, or a unit it cannot
    // convert.  UTF-8 has no lone surrogate: run() on Windows sends these
    // three bytes (WTF-8) as the one unit U+D800.
    near_marker("ZeroWidthSpaceInside", inserted(middle, "\u200b")),
    near_marker("ByteOrderMarkBefore", "\ufeff" + marker),
    near_marker("CombiningAcuteAfter", marker + "\u0301"),
    near_marker("LoneSurrogateAfter", marker + "\xed\xa0\x80"),
};

class Arguments : public testing::TestWithParam<Case> {};

TEST_P(Arguments, StatusOutputAndQuietStderr)
{
	if (!GetParam().cannot.empty())
		GTEST_SKIP() << GetParam().cannot;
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
    {"PartlyQuoted",
     "marker_check.exe " + first_half + "\"" + marker.substr(middle) + "\"", 7},
    {"ExtraBlanks", "marker_check.exe  \t " + marker + "  ", 7},
    {"MarkerThenMore", "marker_check.exe " + marker + " more \"\"", 7},
    {"QuotedProgramName", "\"marker check.exe\" " + marker, 7},
    {"QuotedWithBlank", "marker_check.exe \"" + marker + " \"", 2},
    {"EmptyQuoted", "marker_check.exe \"\"", 2},
    {"EmptyQuotedThenMarker", "marker_check.exe \"\" " + marker, 2},
    {"MarkerSecond", "marker_check.exe other " + marker, 2},
    {"EscapedQuotes", "marker_check.exe \\\"" + marker + "\\\"", 2},
    {"QuestionMarkWildcard", "marker_check.exe " + question_mark_wildcard, 2},
    {"StarWildcard", "marker_check.exe " + star_wildcard, 2},
    {"QuotedWildcard", "marker_check.exe \"" + star_wildcard + "\"", 2},
    {"ProgramNameOnly", "marker_check.exe", 0},
    {"TrailingBlanksOnly", "marker_check.exe   ", 0},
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
    // glibc line-buffers a terminal, so the write fails inside the program,
    // not at exit as on a file or pipe.
    {"HungUpTerminal", Out::hung_up_tty, In::null, std::nullopt},
    // A socket's writes raise SIGPIPE as a pipe's do, yet it is no FIFO.
    {"StreamSocket", Out::socket, In::null, marker_line},
    {"StreamSocketPeerClosed", Out::socket_peer_gone, In::null, std::nullopt},
#else
    // msvcrt does not buffer a character device, so the write fails inside
    // puts, not at exit as on a file or pipe.
    {"ReadOnlyDevice", Out::read_only_device, In::null, std::nullopt},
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
	if (condition.out == Out::closed && !limits().closed_stdout.empty())
		GTEST_SKIP() << limits().closed_stdout;
	if (condition.out == Out::size_limit &&
	    !limits().file_size_limit.empty())
		GTEST_SKIP() << limits().file_size_limit;
#ifndef _WIN32
	if (condition.out == Out::hung_up_tty && !no_pty().empty())
		GTEST_SKIP() << no_pty();
#endif
	const Result r = run(c.argv, condition.out, condition.in);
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

// Whatever name a caller gives the program, argv[0], the verdict stands.
struct ProgramName {
	const char *name;
	std::string argv0;
};

std::ostream &
operator<<(std::ostream &os, const ProgramName &p)
{
	return os << p.name;
}

const ProgramName program_names[] = {
    {"Empty", ""},
    {"PosixPath", "/usr/bin/marker_check"},
    {"WindowsPathWithBlank",
     "C:\\Program Files\\marker_check\\marker_check.exe"},
    {"FourKiB", std::string(4096 - 13, 'd') + "/marker_check"},
    {"NonAscii", "m\u00e4rker_check_\u65e5\u672c"},
    {"Marker", marker},
};

std::string
program_name_case(
    const testing::TestParamInfo<std::tuple<ProgramName, Case>> &info)
{
	return std::string(std::get<0>(info.param).name) + "_" +
	       std::get<1>(info.param).name;
}

class ProgramNames
    : public testing::TestWithParam<std::tuple<ProgramName, Case>> {};

TEST_P(ProgramNames, VerdictStands)
{
	const auto &[name, c] = GetParam();
	if (!limits().argv0.empty())
		GTEST_SKIP() << limits().argv0;
	std::vector<std::string> argv = c.argv;
	argv[0] = name.argv0;
	expect_run(run(argv), c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramNames,
                         testing::Combine(testing::ValuesIn(program_names),
                                          testing::ValuesIn(verdicts)),
                         program_name_case);

#ifdef _WIN32
// The command lines the tests build must reach a program as the argument
// vector they stand for: argv_echo.exe, built beside this driver, writes
// back each argument it receives.
struct RoundTrip {
	std::string name;
	std::vector<std::string> args;
	std::string argv0 = "argv_echo";
};

std::ostream &
operator<<(std::ostream &os, const RoundTrip &t)
{
	return os << t.name;
}

const std::vector<RoundTrip> round_trips = [] {
	std::vector<RoundTrip> trips = {
	    {"Marker", {marker}},
	    {"TrailingBackslashes", {"a\\", "b\\\\", "c\\\\\\"}},
	    {"TrailingBackslashInBlanks", {"dir with blank\\"}},
	    {"EscapedQuote", {"\\\"", "a\\\"b", "\"", "\"\""}},
	    {"BackslashesBeforeQuote", {"a\\\\\"b", "\\\\\\\"" + marker}},
	    {"BlanksAndTabs", {" ", "\t", "a b", "a\tb", " " + marker + " "}},
	    {"Empty", {"", marker, ""}},
	    {"InnerBackslashes", {"C:\\dir\\file", "\\\\server\\share"}},
	    {"Wildcards", {"*", star_wildcard, "?"}},
	    // More than any one ANSI code page holds, and a fullwidth quotation
	    // mark.
	    {"NonAscii",
	     {"\u00e9", "\u0416", "\u65e5\u672c", "a\uff02b",
	      fullwidth(marker.substr(0, 3))}},
	    // Microsoft's msvcrt takes a quoted program name to the next
	    // quotation mark, backslashes and all, where an argument's
	    // backslash before one escapes it.
	    {"ProgramNameInBlanksEndingInBackslash",
	     {marker},
	     "C:\\dir with blank\\"},
	};
	for (const ProgramName &p : program_names)
		trips.push_back(
		    {"ProgramName" + std::string(p.name), {marker}, p.argv0});
	return trips;
}();

// Wine's ntdll says which Wine it is; Windows' has no such function.
bool
under_wine()
{
	return GetProcAddress(GetModuleHandleA("ntdll.dll"),
	                      "wine_get_version") != nullptr;
}

class QuotedCommandLine : public testing::TestWithParam<RoundTrip> {};

TEST_P(QuotedCommandLine, SplitsBackIntoTheSameArguments)
{
	const std::string &name = GetParam().argv0;
	if (under_wine() && !name.empty() && name.back() == '\\' &&
	    name.find_first_of(" \t") != std::string::npos)
		GTEST_SKIP()
		    << "Wine's msvcrt splits a program name as it "
		       "does an argument, so that a backslash before "
		       "the closing quotation mark escapes it: run this "
		       "row on Windows";
	std::vector<std::string> argv{name};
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

int deadline_seconds = 20;

namespace {

// N if ARG is PREFIX then a positive number N, else 0.
long
option_number(const std::string &arg, const std::string &prefix)
{
	if (arg.compare(0, prefix.size(), prefix) != 0)
		return 0;
	const char *digits = arg.c_str() + prefix.size();
	char *end = nullptr;
	const long n = std::strtol(digits, &end, 10);
	return *digits != '\0' && *end == '\0' && n > 0 && n <= 100000 ? n : 0;
}

} // namespace

// The driver's own options, after GoogleTest's:
//   --deadline=SECONDS  how long a run may take before it counts as hung
//   --code-page=N       (Windows) the ANSI code page the run is for: the
//                       driver stops at once under any other, and else says
//                       it runs under that one
int
main(int argc, char *argv[])
{
	testing::InitGoogleTest(&argc, argv);
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (const long seconds = option_number(arg, "--deadline=")) {
			deadline_seconds = static_cast<int>(seconds);
			continue;
		}
#ifdef _WIN32
		if (const long code_page = option_number(arg, "--code-page=")) {
			const UINT acp = GetACP();
			if (acp != static_cast<UINT>(code_page)) {
				(void)std::fprintf(
				    stderr,
				    "driver: the ANSI code page is %u, not "
				    "%ld as --code-page names\n",
				    acp, code_page);
				return 1;
			}
			(void)std::printf(
			    "The driver runs under ANSI code page "
			    "%u, as --code-page names\n",
			    acp);
			continue;
		}
#endif
		(void)std::fprintf(stderr, "driver: unknown option: %s\n",
		                   argv[i]);
		return 2;
	}
	return RUN_ALL_TESTS();
}
