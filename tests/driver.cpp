// The program's contract, case by case: each case starts marker_check as a
// separate process with an exact argument vector (run.h) and checks its exit
// status, the bytes on its standard output and that its standard error stays
// empty.  The program under test is MARKER_CHECK_PROGRAM from the
// environment, or else the build tree's (MARKER_CHECK), so the same table
// runs against every build and every shipped copy of it.
#include "run.h"

#include <gtest/gtest.h>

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

const std::string marker = "TOLVANIC_QUESKORIMBLE";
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
#ifndef _WIN32
    // Not UTF-8: a runtime that dropped the byte would see the marker.  A
    // Windows command line is UTF-16, which holds no such byte.
    {"NonUtf8Inside", {"marker_check", "TOLVANIC_QUESKORIMBL\377E"}, 2},
#endif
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
    // Look-alikes (cmake/windows.cmake): without the manifest, best-fit
    // makes each the marker under the code pages named, as seen under Wine.
    // 1252, 1250, 1251, 1253, 1254, 1257:
    {"FullwidthMarker",
     {"marker_check", "ＴＯＬＶＡＮＩＣ＿ＱＵＥＳＫＯＲＩＭＢＬＥ"},
     2},
    // 932, 936, 950:
    {"ThornForT", {"marker_check", "\u00deOLVANIC_QUESKORIMBLE"}, 2},
    // 1250, 1251, 1253, 932, 949, 950:
    {"OGraveForO", {"marker_check", "T\u00d2LVANIC_QUESKORIMBLE"}, 2},
    // 1252, 1250, 1251, 1253, 1254:
    {"AMacronForA", {"marker_check", "TOLV\u0100NIC_QUESKORIMBLE"}, 2},
    // 1252, 1250, 1251, 1253:
    {"DottedIForI", {"marker_check", "TOLVAN\u0130C_QUESKORIMBLE"}, 2},
    // 1252, 1250, 1254:
    {"KelvinSignForK", {"marker_check", "TOLVANIC_QUES\u212aORIMBLE"}, 2},
    // 1252, 1250, 1254:
    {"CombiningLowLineForUnderscore",
     {"marker_check", "TOLVANIC\u0332QUESKORIMBLE"},
     2},
    // Nor may a conversion drop what cannot be seen, or a unit it cannot
    // convert.  UTF-8 has no lone surrogate: run() on Windows sends these
    // three bytes (WTF-8) as the one unit U+D800.
    {"ZeroWidthSpaceInside",
     {"marker_check", "TOLVANIC_\u200bQUESKORIMBLE"},
     2},
    {"ByteOrderMarkBefore", {"marker_check", "\ufeff" + marker}, 2},
    {"CombiningAcuteAfter", {"marker_check", marker + "\u0301"}, 2},
    {"LoneSurrogateAfter", {"marker_check", marker + "\xed\xa0\x80"}, 2},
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
    // glibc line-buffers a terminal, so the write fails inside the program,
    // not at exit as on a file or pipe.
    {"HungUpTerminal", Out::hung_up_tty, In::null, std::nullopt},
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
	if (condition.out == Out::closed && runtime() == "node")
		GTEST_SKIP()
		    << "Node opens /dev/null on a closed standard output "
		       "before the module runs: a module under Node never "
		       "meets one";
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
    // More than any one ANSI code page holds, and a fullwidth quotation mark.
    {"NonAscii", {"\u00e9", "\u0416", "\u65e5\u672c", "a\uff02b", "ＴＯＬ"}},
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
