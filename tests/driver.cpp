// The program's contract, row by row: each row starts marker_check as a
// separate process with an exact argument vector (run.h) and checks its exit
// status, the bytes on its standard output, that its standard error stays
// empty, and that the run waits for nothing, leaves nothing running and
// changes no file where it runs.  The program under test is
// MARKER_CHECK_PROGRAM from the environment, or else the build tree's
// (MARKER_CHECK), so the same table runs against every build and every
// shipped copy of it.  A failing row prints one block that says what was
// passed and what came.
#include "run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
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

// The WASI runtimes' entries, which the build makes from their records.
const std::vector<Runtime> &
runtime_entries()
{
	static const std::vector<Runtime> v = {
#ifdef MARKER_CHECK_RUNTIMES
#include MARKER_CHECK_RUNTIMES
#endif
	};
	return v;
}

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

const Runtime *
wasi_runtime()
{
	for (const Runtime &r : runtime_entries())
		if (r.name == runtime())
			return &r;
	return nullptr;
}

std::vector<std::string>
wasi_runtime_names()
{
	std::vector<std::string> v;
	for (const Runtime &r : runtime_entries())
		v.push_back(r.name);
	return v;
}

namespace {

// Why the runtime cannot give a module WHAT, or "": the rows that need it
// skip under that runtime.
std::string
cannot(const std::string &what)
{
	const Runtime *r = wasi_runtime();
	if (r == nullptr)
		return "";
	const auto it = r->cannot.find(what);
	return it == r->cannot.end() ? "" : it->second;
}

const std::string marker = MARKER_CHECK_MARKER;
#ifdef _WIN32
const std::string marker_line = marker + "\r\n"; // text mode
#else
const std::string marker_line = marker + "\n";
#endif

// The statuses, from the one table the docs are made from
// (cmake/marker.cmake).
const int no_argument = MARKER_CHECK_STATUS_NO_ARGUMENT;
const int the_marker = MARKER_CHECK_STATUS_MARKER;
const int other = MARKER_CHECK_STATUS_OTHER;

// Every row runs in a directory holding a file named like the marker, so a
// wildcard argument would match it if the runtime expanded wildcards.  It
// is HOME and TMPDIR (TEMP and TMP) too: one directory that a run may not
// change, for every directory this file system removes costs a discard of
// its block, some milliseconds when the disk is busy.
class ScratchDirectory : public testing::Environment {
public:
	void
	SetUp() override
	{
		// A name that is already taken, by anything, is never used.
		do
			dir_ = fs::absolute(
			    fs::temp_directory_path() /
			    ("marker_check_driver." +
			     std::to_string(std::random_device{}())));
		while (!fs::create_directory(dir_));
		dirs_ = {dir_.string(), dir_.string() + ".stdout"};
		std::ofstream(dir_ / marker).put('\n');
		previous_ = fs::current_path();
		fs::current_path(dir_);
	}
	void
	TearDown() override
	{
		fs::current_path(previous_);
		fs::remove_all(dir_);
		fs::remove(dirs_.out_file);
	}

	static const Scratch &
	dirs()
	{
		return dirs_;
	}

private:
	fs::path dir_, previous_;
	static Scratch dirs_;
};

Scratch ScratchDirectory::dirs_;

const auto *const scratch_directory =
    testing::AddGlobalTestEnvironment(new ScratchDirectory);

} // namespace

const Scratch &
scratch()
{
	return ScratchDirectory::dirs();
}

namespace {

// Strings joined, without the temporaries of a chain of +.
template <class... T>
std::string
cat(const T &...parts)
{
	std::string s;
	(s += ... += parts);
	return s;
}

// What a run may not change in the directory it must leave as it was: each
// entry by its path, with its type and size, and its time of last change
// apart, to be compared but not shown.
struct Entry {
	std::string what;
	fs::file_time_type changed;
};
using Snapshot = std::map<std::string, Entry>;

Entry
entry(const fs::path &path)
{
	std::error_code e;
	const fs::file_status st = fs::symlink_status(path, e);
	std::string what = "special file";
	if (fs::is_directory(st))
		what = "directory";
	else if (fs::is_regular_file(st))
		what = cat("file of ", std::to_string(fs::file_size(path, e)),
		           " bytes");
	else if (fs::is_symlink(st))
		what = "symbolic link";
	return {what, fs::last_write_time(path, e)};
}

Snapshot
snapshot()
{
	Snapshot s;
	const std::string &dir = scratch().dir;
	s["the working directory"] = entry(dir);
	std::error_code ec;
	for (fs::recursive_directory_iterator it(dir, ec), end;
	     !ec && it != end; it.increment(ec))
		s["./" + it->path().lexically_relative(dir).string()] =
		    entry(it->path());
	return s;
}

std::vector<std::string>
changes(const Snapshot &before, const Snapshot &after)
{
	std::vector<std::string> v;
	for (const auto &[path, now] : after) {
		const auto was = before.find(path);
		if (was == before.end())
			v.push_back(
			    cat("appeared: ", path, " (", now.what, ")"));
		else if (was->second.what != now.what)
			v.push_back(cat("changed: ", path, " (",
			                was->second.what, ", now ", now.what,
			                ")"));
		else if (was->second.changed != now.changed)
			v.push_back(cat("changed: ", path, " (", now.what,
			                ", written to)"));
	}
	for (const auto &[path, was] : before)
		if (after.count(path) == 0)
			v.push_back(cat("went: ", path, " (", was.what, ")"));
	return v;
}

// One row: what a run is given and what it must show.
struct Row {
	std::string name;
	std::vector<std::string> argv;
	int status = 0;
	Setting setting;
	// What reaches standard output, if the driver reads it there.
	std::optional<std::string> seen = marker_line;
	// Why the row cannot run here, if it cannot.
	std::string cannot;
	// A long argv[1] is made as the row runs, not at start-up, where
	// every case's driver would copy it: argv[1] holds the marker, and
	// filler comes before or after it to this length.
	size_t length = 0;
	bool filler_first = false;
#ifdef _WIN32
	// A command line to pass as it stands, rather than argv quoted.
	std::optional<std::string> line;
	// The program to start, if not the one under test.
	std::string program;
#endif
};

Row
row(const char *name, std::vector<std::string> argv, int status)
{
	Row r;
	r.name = name;
	r.argv = std::move(argv);
	r.status = status;
	return r;
}

// Bytes as a C string literal.
std::string
literal(const std::string &s)
{
	std::string e = "\"";
	bool hex = false; // a hex digit after \x must not join it
	for (const char c : s) {
		const auto u = static_cast<unsigned char>(c);
		const bool digit = std::isxdigit(u) != 0;
		if (c == '"' || c == '\\') {
			e += '\\';
			e += c;
		} else if (c == '\n') {
			e += "\\n";
		} else if (c == '\r') {
			e += "\\r";
		} else if (c == '\t') {
			e += "\\t";
		} else if (u >= 0x20 && u < 0x7f) {
			if (hex && digit)
				e += "\"\"";
			e += c;
		} else {
			char buf[8];
			(void)std::snprintf(buf, sizeof buf, "\\x%02x", u);
			e += buf;
			hex = true;
			continue;
		}
		hex = false;
	}
	return e + "\"";
}

// One longer than MOST as its length, with its first and last bytes.
std::string
escaped(const std::string &s, size_t most = 120)
{
	if (s.size() <= most)
		return literal(s);
	return cat(std::to_string(s.size()),
	           " bytes: ", literal(s.substr(0, 24)), " ... ",
	           literal(s.substr(s.size() - 24)));
}

std::string
lower_case(std::string s)
{
	for (char &c : s)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return s;
}

// The filler of the long arguments: the marker in lower case, over and
// over; its byte at I.
char
filler_at(size_t i)
{
	static const std::string lower = lower_case(marker);
	return lower[i % lower.size()];
}

// Byte I of a long row's argv[1].
char
long_at(const Row &r, size_t i)
{
	const std::string &m = r.argv[1];
	const size_t fill = r.length - m.size();
	if (r.filler_first)
		return i < fill ? filler_at(i) : m[i - fill];
	return i < m.size() ? m[i] : filler_at(i - m.size());
}

std::vector<std::string>
argv_of(const Row &r)
{
	std::vector<std::string> argv = r.argv;
	if (r.length > 0) {
		argv[1].resize(r.length);
		for (size_t i = 0; i < r.length; i++)
			argv[1][i] = long_at(r, i);
	}
	return argv;
}

// As escaped(argv_of(R)) shows it, without making a long argument: every
// case's driver prints every row once, as GoogleTest registers it.
std::string
args_of(const Row &r)
{
#ifdef _WIN32
	if (r.line)
		return "command line " + escaped(*r.line);
#endif
	std::string s = "{";
	for (size_t i = 0; i < r.argv.size(); i++) {
		s += i > 0 ? ", " : "";
		if (i != 1 || r.length == 0) {
			s += escaped(r.argv[i]);
			continue;
		}
		std::string head;
		std::string tail;
		for (size_t j = 0; j < 24; j++) {
			head += long_at(r, j);
			tail += long_at(r, r.length - 24 + j);
		}
		s += cat(std::to_string(r.length), " bytes: ", literal(head),
		         " ... ", literal(tail));
	}
	return s + "}";
}

// GoogleTest names the row and its arguments wherever it names the
// parameter.
void
PrintTo(const Row &r, std::ostream *os)
{
	*os << r.name << " " << args_of(r);
}

std::string
row_name(const testing::TestParamInfo<Row> &info)
{
	return info.param.name;
}

std::string
stdin_of(In in)
{
	switch (in) {
	case In::null:
#ifdef _WIN32
		return "NUL";
#else
		return "/dev/null";
	case In::tty:
		return "a terminal (a pty's slave), its master held open and "
		       "never written";
#endif
	case In::open_pipe:
		return "a pipe held open and never written";
	}
	return "?";
}

std::string
stdout_of(Out out)
{
	switch (out) {
	case Out::pipe:
		return "a pipe";
	case Out::file:
		return "a regular file";
	case Out::closed:
		return "closed";
	case Out::full:
		return "/dev/full";
	case Out::reader_gone:
		return "a pipe whose reader has gone";
	case Out::size_limit:
		return "a regular file, at a file-size limit of 0";
	case Out::hung_up_tty:
		return "a terminal whose master has hung up";
#ifndef _WIN32
	case Out::tty:
		return "a terminal (a pty's slave, OPOST and ONLCR set), its "
		       "master read";
	case Out::socket:
		return "a stream socket";
	case Out::socket_peer_gone:
		return "a stream socket whose peer has closed";
#else
	case Out::read_only_device:
		return "NUL, opened for reading only";
#endif
	}
	return "?";
}

std::string
env_of(Env env)
{
	if (env == Env::empty)
		return "empty: " + env_description();
#ifdef _WIN32
	return "the driver's, with TEMP and TMP the working directory";
#else
	return "the driver's, with HOME and TMPDIR the working directory";
#endif
}

std::string
list_of(const std::vector<std::string> &items)
{
	if (items.empty())
		return "none";
	std::string s;
	for (const std::string &item : items)
		s += (s.empty() ? "" : "\n                   ") + item;
	return s;
}

std::string
current_row()
{
	const testing::TestInfo *t =
	    testing::UnitTest::GetInstance()->current_test_info();
	return std::string(t->test_suite_name()) + "." + t->name();
}

// Why ROW cannot run here, or "".
std::string
why_not(const Row &r)
{
	if (!r.cannot.empty())
		return r.cannot;
	const Out out = r.setting.out;
	if (out == Out::closed && !cannot("closed_stdout").empty())
		return cannot("closed_stdout");
	if (out == Out::size_limit && !cannot("size_limit").empty())
		return cannot("size_limit");
#ifndef _WIN32
	if ((out == Out::hung_up_tty || out == Out::tty ||
	     r.setting.in == In::tty) &&
	    !no_pty().empty())
		return no_pty();
#endif
	return "";
}

// Runs ROW and checks all it shows.  One failure carries one block: the
// row, what it passed and how, and what was wanted and what came, each
// line that differs marked with a star.
void
check(const Row &r)
{
	if (const std::string why = why_not(r); !why.empty())
		GTEST_SKIP() << why;
	const std::string &path =
#ifdef _WIN32
	    !r.program.empty() ? r.program :
#endif
	                       program_under_test();
	const Snapshot before = snapshot();
#ifdef _WIN32
	Result got = r.line ? run_command_line(*r.line, r.setting, path)
	                    : run(argv_of(r), r.setting, path);
#else
	Result got = run(argv_of(r), r.setting, path);
#endif
	const std::vector<std::string> files = changes(before, snapshot());
	if (got.status == 127)
		got.trouble.push_back(
		    "status 127: " + path +
		    " could not be started (missing, or not built for this "
		    "machine); this is not a verdict");

	const bool status_ok = got.status == r.status;
	const bool out_ok = !r.seen || got.out == *r.seen;
	const bool err_ok = got.err.empty();
	if (status_ok && out_ok && err_ok && got.waits.empty() &&
	    got.left.empty() && files.empty() && got.trouble.empty())
		return;
	// Output is shown in full, unless it runs to pages.
	const size_t output = 4096;
	std::ostringstream b;
	const auto line = [&b](bool ok, const char *label,
	                       const std::string &text) {
		char head[32];
		(void)std::snprintf(head, sizeof head, "%c %-16s ",
		                    ok ? ' ' : '*', label);
		b << head << text << "\n";
	};
	b << current_row() << " failed:\n";
	line(true, "arguments", args_of(r));
#ifdef _WIN32
	if (!r.line)
		line(true, "command line", escaped(command_line(argv_of(r))));
#endif
	line(true, "standard input", stdin_of(r.setting.in));
	line(true, "standard output", stdout_of(r.setting.out));
	line(true, "environment", env_of(r.setting.env));
	line(status_ok, "status wanted", std::to_string(r.status));
	line(status_ok, "status got", std::to_string(got.status));
	line(out_ok, "stdout wanted",
	     r.seen ? escaped(*r.seen, output)
	            : "(not read: it goes nowhere the "
	              "driver can read)");
	line(out_ok, "stdout got",
	     r.seen ? escaped(got.out, output) : "(not read)");
	line(err_ok, "stderr got", escaped(got.err, output));
	line(got.waits.empty(), "waits",
	     got.unwatched.empty() ? list_of(got.waits)
	                           : "not watched: " + got.unwatched);
	line(got.left.empty(), "left running", list_of(got.left));
	line(files.empty(), "files changed", list_of(files));
	if (!got.trouble.empty())
		line(false, "the run", list_of(got.trouble));
	ADD_FAILURE() << b.str();
}

// The words near the marker, each made from it, so that every row stays
// near whatever the marker is.
const size_t middle = marker.size() / 2;
const std::string all_but_last = marker.substr(0, marker.size() - 1);
const std::string first_half = marker.substr(0, middle);
const std::string second_half = marker.substr(middle);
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

// A word that must give the status of anything else; a marker too short or
// too plain to make it differ says so.
Row
near_marker(const char *name, const std::string &word)
{
	Row r = row(name, {"marker_check", word}, other);
	if (word == marker)
		r.cannot = "this marker is its own " + std::string(name) +
		           ": the row has nothing to tell apart";
	return r;
}

// The marker with the first LETTER made WITH, a look-alike.
Row
look_alike(const char *name, char letter, const char *with)
{
	const size_t i = marker.find(letter);
	if (i == std::string::npos) {
		Row r = row(name, {"marker_check", marker}, other);
		r.cannot = "the marker holds no '" + std::string(1, letter) +
		           "' to make a look-alike of";
		return r;
	}
	return near_marker(name, std::string(marker).replace(i, 1, with));
}

// argv[0] is deliberately not the program's path here: ProgramNames has the
// names a caller may give.
const std::vector<Row> arguments = {
    row("NoArgument", {"marker_check"}, no_argument),
    row("Marker", {"marker_check", marker}, the_marker),
    row("MarkerThenMore", {"marker_check", marker, "extra", "x"}, the_marker),
    row("MarkerThenEmpty", {"marker_check", marker, ""}, the_marker),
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
    row("Empty", {"marker_check", ""}, other),
    row("EmptyThenMarker", {"marker_check", "", marker}, other),
    row("LeadingBlank", {"marker_check", " " + marker}, other),
    row("TrailingBlank", {"marker_check", marker + " "}, other),
    row("TrailingNewline", {"marker_check", marker + "\n"}, other),
    row("InQuotes", {"marker_check", "\"" + marker + "\""}, other),
    row("MarkerSecond", {"marker_check", "other", marker}, other),
    row("OtherWord", {"marker_check", "hello"}, other),
    row("NonAsciiSuffix", {"marker_check", marker + "\xc3\xa9"}, other),
#ifndef _WIN32
    // Not UTF-8: a runtime that dropped the byte would see the marker.  A
    // Windows command line is UTF-16, which holds no such byte.
    near_marker("NonUtf8Inside", all_but_last + "\377" + marker.back()),
#endif
    near_marker("QuestionMarkWildcard", question_mark_wildcard),
    near_marker("StarWildcard", star_wildcard),
    row("LoneStar", {"marker_check", "*"}, other),
    // There are no options: these are compared like any other argument.
    row("Help", {"marker_check", "--help"}, other),
    row("Version", {"marker_check", "--version"}, other),
    row("Dash", {"marker_check", "-"}, other),
    row("DoubleDash", {"marker_check", "--"}, other),
    row("DoubleDashThenMarker", {"marker_check", "--", marker}, other),
    // Look-alikes (cmake/windows.cmake): without the manifest, best-fit
    // makes each the marker under the code pages named, as seen under Wine.
    // 1252, 1250, 1251, 1253, 1254, 1257:
    near_marker("FullwidthMarker", fullwidth(marker)),
    // 932, 936:
    look_alike("ThornForT", 'T', "\u00de"),
    // 1250, 1251, 1253, 932, 949:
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

class Arguments : public testing::TestWithParam<Row> {};

TEST_P(Arguments, StatusOutputAndQuietStderr)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments, testing::ValuesIn(arguments),
                         row_name);

// The longest argument a caller can pass, and 64 KiB: the marker before or
// after filler, and filler alone, each the status of anything else.
#ifdef _WIN32
// CreateProcessW takes a command line of 32767 UTF-16 units at most, its NUL
// among them; "marker_check " comes first.
const size_t longest = 32767 - 1 - std::string("marker_check ").size();
#else
// Linux's MAX_ARG_STRLEN, 32 pages of 4 KiB, counts the NUL.  Each WASI
// runtime takes one as long, in its own argument vector.
const size_t longest = (32 * 4096) - 1;
#endif

const std::vector<Row> long_arguments = [] {
	std::vector<Row> rows;
	const std::pair<const char *, size_t> lengths[] = {
	    {"64KiB", size_t{64} * 1024}, {"Longest", longest}};
	for (const auto &[label, n] : lengths)
		for (const char *kind :
		     {"Filler", "MarkerThenFiller", "FillerThenMarker"}) {
			const std::string name = kind;
			Row r = row("", {"marker_check", ""}, other);
			r.name = name + label;
			if (name != "Filler")
				r.argv[1] = marker;
			r.length = n;
			r.filler_first = name == "FillerThenMarker";
			if (n > longest)
				r.cannot = "an argument of " +
				           std::to_string(n) +
				           " bytes is longer than the " +
				           std::to_string(longest) +
				           " this platform can pass";
			rows.push_back(r);
		}
	return rows;
}();

class LongArguments : public testing::TestWithParam<Row> {};

TEST_P(LongArguments, StatusOutputAndQuietStderr)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, LongArguments,
                         testing::ValuesIn(long_arguments), row_name);

// An exec with no argument vector at all: some kernels pass it through as
// argc == 0, Linux inserts one empty entry; the status is 0 either way.
TEST(EmptyVector, WritesMarkerAndExitsZero)
{
	check([] {
		Row r = row("EmptyVector", {}, no_argument);
#ifdef _WIN32
		r.line = "";
#endif
		return r;
	}());
}

#ifdef _WIN32
// Wine's ntdll says which Wine it is; Windows' has no such function.
bool
under_wine()
{
	return GetProcAddress(GetModuleHandleA("ntdll.dll"),
	                      "wine_get_version") != nullptr;
}

// Microsoft's msvcrt takes a program name to its first blank, or a quoted
// one to the next quotation mark, a quotation mark inside it toggling the
// quoting and no backslash escaping one; Wine's splits it as an argument.
const char wine_splits_program_name[] =
    "Wine's msvcrt splits a program name as it does an argument, so that "
    "a backslash before a quotation mark escapes it: run this row on "
    "Windows";

Row
command_line_row(const char *name, const std::string &line, int status)
{
	Row r = row(name, {}, status);
	r.line = line;
	return r;
}

// A Windows caller hands over one command line, which the runtime splits.
// Inside quotes, msvcrt takes a doubled quotation mark for one, and ends
// the quoting there.
const std::vector<Row> command_lines = [] {
	std::vector<Row> rows = {
	    command_line_row("Bare", "marker_check.exe " + marker, the_marker),
	    command_line_row("Quoted", "marker_check.exe \"" + marker + "\"",
	                     the_marker),
	    command_line_row("PartlyQuoted",
	                     "marker_check.exe " + first_half + "\"" +
	                         second_half + "\"",
	                     the_marker),
	    command_line_row("ExtraBlanks",
	                     "marker_check.exe  \t " + marker + "  ",
	                     the_marker),
	    command_line_row("MarkerThenMore",
	                     "marker_check.exe " + marker + " more \"\"",
	                     the_marker),
	    command_line_row("QuotedProgramName",
	                     "\"marker check.exe\" " + marker, the_marker),
	    command_line_row("QuotedWithBlank",
	                     "marker_check.exe \"" + marker + " \"", other),
	    command_line_row("EmptyQuoted", "marker_check.exe \"\"", other),
	    command_line_row("EmptyQuotedThenMarker",
	                     "marker_check.exe \"\" " + marker, other),
	    command_line_row("MarkerSecond", "marker_check.exe other " + marker,
	                     other),
	    command_line_row("EscapedQuotes",
	                     "marker_check.exe \\\"" + marker + "\\\"", other),
	    // The halves of the marker with a quotation mark between.
	    command_line_row("DoubledQuoteInsideQuotes",
	                     "marker_check.exe \"" + first_half + "\"\"" +
	                         second_half + "\"",
	                     other),
	    // The marker and a quotation mark; the last opens a quoting.
	    command_line_row("QuotedMarkerThenDoubledQuote",
	                     "marker_check.exe \"" + marker + "\"\"\"", other),
	    // The program name runs to the end: no argument.
	    command_line_row("EscapedQuoteInProgramName",
	                     "marker_check.exe\\\" " + marker, no_argument),
	    command_line_row("QuestionMarkWildcard",
	                     "marker_check.exe " + question_mark_wildcard,
	                     other),
	    command_line_row("StarWildcard",
	                     "marker_check.exe " + star_wildcard, other),
	    command_line_row("QuotedWildcard",
	                     "marker_check.exe \"" + star_wildcard + "\"",
	                     other),
	    command_line_row("ProgramNameOnly", "marker_check.exe",
	                     no_argument),
	    command_line_row("TrailingBlanksOnly", "marker_check.exe   ",
	                     no_argument),
	};
	if (under_wine())
		for (Row &r : rows)
			if (r.name == "EscapedQuoteInProgramName")
				r.cannot = wine_splits_program_name;
	return rows;
}();

class CommandLines : public testing::TestWithParam<Row> {};

TEST_P(CommandLines, StatusOutputAndQuietStderr)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, testing::ValuesIn(command_lines),
                         row_name);
#endif

// Whatever a caller connects to standard input and output, and whatever
// environment it gives, the status follows the argument alone and standard
// error stays empty.
Row
condition(const char *name, Out out, In in, std::optional<std::string> seen,
          Env env = Env::inherited)
{
	Row r = row(name, {}, 0);
	r.setting = {out, in, env};
	r.seen = std::move(seen);
	return r;
}

const Row verdicts[] = {
    row("NoArgument", {"marker_check"}, no_argument),
    row("Marker", {"marker_check", marker}, the_marker),
    row("Other", {"marker_check", "other"}, other),
};

const std::vector<Row> conditions = [] {
	const Row each[] = {
	    condition("File", Out::file, In::null, marker_line),
	    // A read of standard input would wait for ever on this pipe.
	    condition("StdinPipeLeftOpen", Out::pipe, In::open_pipe,
	              marker_line),
	    condition("ClosedStdout", Out::closed, In::null, std::nullopt),
	    condition("PipeWithoutReader", Out::reader_gone, In::null,
	              std::nullopt),
	    condition("EmptyEnvironment", Out::pipe, In::null, marker_line,
	              Env::empty),
#ifndef _WIN32
	    condition("FullDevice", Out::full, In::null, std::nullopt),
	    condition("FileSizeLimitZero", Out::size_limit, In::null, ""),
	    // glibc line-buffers a terminal, so the write fails inside the
	    // program, not at exit as on a file or pipe.
	    condition("HungUpTerminal", Out::hung_up_tty, In::null,
	              std::nullopt),
	    // An interactive caller's: a read would wait for a key.
	    condition("StdinTerminal", Out::pipe, In::tty, marker_line),
	    // The terminal's ONLCR makes the newline "\r\n" on the master.
	    condition("StdoutTerminal", Out::tty, In::null, marker + "\r\n"),
	    // A socket's writes raise SIGPIPE as a pipe's do, yet it is no
	    // FIFO.
	    condition("StreamSocket", Out::socket, In::null, marker_line),
	    condition("StreamSocketPeerClosed", Out::socket_peer_gone, In::null,
	              std::nullopt),
#else
	    // msvcrt does not buffer a character device, so the write fails
	    // inside puts, not at exit as on a file or pipe.
	    condition("ReadOnlyDevice", Out::read_only_device, In::null,
	              std::nullopt),
#endif
	};
	std::vector<Row> rows;
	for (const Row &c : each)
		for (Row v : verdicts) {
			v.name = c.name + "_" + v.name;
			v.setting = c.setting;
			v.seen = c.seen;
			rows.push_back(v);
		}
	return rows;
}();

class Conditions : public testing::TestWithParam<Row> {};

TEST_P(Conditions, StatusFollowsArgumentAlone)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Conditions, testing::ValuesIn(conditions),
                         row_name);

// Whatever name a caller gives the program, argv[0], the verdict stands.
const std::pair<const char *, std::string> program_names[] = {
    {"Empty", ""},
    {"PosixPath", "/usr/bin/marker_check"},
    {"WindowsPathWithBlank",
     "C:\\Program Files\\marker_check\\marker_check.exe"},
    {"FourKiB", std::string(4096 - 13, 'd') + "/marker_check"},
    {"NonAscii", "m\u00e4rker_check_\u65e5\u672c"},
    {"Marker", marker},
};

const std::vector<Row> named = [] {
	std::vector<Row> rows;
	for (const auto &[name, argv0] : program_names)
		for (Row v : verdicts) {
			v.name = name + ("_" + v.name);
			v.argv[0] = argv0;
			v.cannot = cannot("argv0");
			rows.push_back(v);
		}
	return rows;
}();

class ProgramNames : public testing::TestWithParam<Row> {};

TEST_P(ProgramNames, VerdictStands)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramNames, testing::ValuesIn(named),
                         row_name);

#ifdef _WIN32
// The command lines the tests build must reach a program as the argument
// vector they stand for: argv_echo.exe, built beside this driver, writes
// back each argument it receives.
Row
round_trip(const std::string &name, std::vector<std::string> args,
           const std::string &argv0 = "argv_echo")
{
	Row r = row("", {argv0}, 0);
	r.name = name;
	r.argv.insert(r.argv.end(), args.begin(), args.end());
	r.seen = "";
	for (const auto &arg : r.argv)
		*r.seen += arg + '\0';
	char self[MAX_PATH];
	GetModuleFileNameA(nullptr, self, sizeof self);
	r.program = (fs::path(self).parent_path() / "argv_echo.exe").string();
	if (under_wine() && !argv0.empty() && argv0.back() == '\\' &&
	    argv0.find_first_of(" \t") != std::string::npos)
		r.cannot = wine_splits_program_name;
	return r;
}

const std::vector<Row> round_trips = [] {
	std::vector<Row> trips = {
	    round_trip("Marker", {marker}),
	    round_trip("TrailingBackslashes", {"a\\", "b\\\\", "c\\\\\\"}),
	    round_trip("TrailingBackslashInBlanks", {"dir with blank\\"}),
	    round_trip("EscapedQuote", {"\\\"", "a\\\"b", "\"", "\"\""}),
	    round_trip("BackslashesBeforeQuote",
	               {"a\\\\\"b", "\\\\\\\"" + marker}),
	    round_trip("BlanksAndTabs",
	               {" ", "\t", "a b", "a\tb", " " + marker + " "}),
	    round_trip("Empty", {"", marker, ""}),
	    round_trip("InnerBackslashes",
	               {"C:\\dir\\file", "\\\\server\\share"}),
	    round_trip("Wildcards", {"*", star_wildcard, "?"}),
	    // More than any one ANSI code page holds, and a fullwidth
	    // quotation mark.
	    round_trip("NonAscii",
	               {"\u00e9", "\u0416", "\u65e5\u672c", "a\uff02b",
	                fullwidth(marker.substr(0, 3))}),
	    // Microsoft's msvcrt takes a quoted program name to the next
	    // quotation mark, backslashes and all, where an argument's
	    // backslash before one escapes it.
	    round_trip("ProgramNameInBlanksEndingInBackslash", {marker},
	               "C:\\dir with blank\\"),
	};
	for (const auto &[name, argv0] : program_names)
		trips.push_back(round_trip("ProgramName" + std::string(name),
		                           {marker}, argv0));
	return trips;
}();

class QuotedCommandLine : public testing::TestWithParam<Row> {};

TEST_P(QuotedCommandLine, SplitsBackIntoTheSameArguments)
{
	check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, QuotedCommandLine,
                         testing::ValuesIn(round_trips), row_name);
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
