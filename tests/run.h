// Starts the program under test as a separate process and collects what the
// tests judge.  run_posix.cpp and run_windows.cpp are the two ways of doing
// it; this is all the tables need to know.
#ifndef RUN_H
#define RUN_H

#include <map>
#include <string>
#include <vector>

// How the child's standard output is connected.
enum class Out {
	pipe,        // read by the test
	file,        // a regular file, read back after the run
	closed,      // no descriptor at all
	full,        // /dev/full: every write fails with ENOSPC
	reader_gone, // a pipe whose read end is already closed
	size_limit,  // a regular file, with the file-size limit at 0
	hung_up_tty, // a terminal whose other side has hung up
#ifndef _WIN32
	tty,              // a terminal whose master the test reads
	socket,           // a stream socket whose peer the test reads
	socket_peer_gone, // a stream socket whose peer is already closed
#else
	read_only_device, // NUL, opened for reading only
#endif
};

// How the child's standard input is connected.
enum class In {
	null,      // /dev/null, or NUL
	open_pipe, // a pipe the test holds open and never writes to
#ifndef _WIN32
	tty, // a terminal whose master the test holds open and never writes
#endif
};

// The child's environment.
enum class Env {
	inherited, // the driver's, with HOME and TMPDIR (TEMP, TMP) the scratch
	empty,     // none, or the fewest the runtime needs (env_description)
};

struct Setting {
	Out out = Out::pipe;
	In in = In::null;
	Env env = Env::inherited;
};

struct Result {
	// The exit status, or 128 + the signal's number if one killed it.
	int status = -1;
	// Standard output, if it went to a pipe, file or terminal the test
	// reads.
	std::string out;
	std::string err;
	// The calls that waited, each named once, with how often.
	std::vector<std::string> waits;
	// Why the waits were not watched, if they were not.
	std::string unwatched;
	// The processes left running after the program exited, and what held
	// its output open then.
	std::vector<std::string> left;
	// What went wrong with the run itself: a hang, a signal, a failed
	// start.
	std::vector<std::string> trouble;
};

// A run that takes longer has hung: it is killed and the case fails.  The
// driver's --deadline=SECONDS sets it, 20 unless given.
extern int deadline_seconds;

// MARKER_CHECK_PROGRAM from the environment, or else the build tree's.
const std::string &program_under_test();

// The runtime that runs a WASI module, by its record's name
// (tests/wasi-runtimes).  One driver serves them all, and each test names
// its own in MARKER_CHECK_RUNTIME, or else it is the build's.  Empty where
// the program runs without one.
const std::string &runtime();

// A runtime as its record describes it, which the build hands the driver.
struct Runtime {
	std::string name, title;
	std::string program;  // the runtime found, "" if none was
	std::string variable; // the one that names it to configure
	// The words that run the module: "@program@", "@runner@", "@module@",
	// "@argv0@" and "@args@" (the arguments after argv[0], as words) stand
	// for what they name, also inside a word.  The module's own vector
	// starts at "-0" or at "@module@".
	std::vector<std::string> command;
	std::string runner; // the download's runner it runs, if any
	// What it cannot give a module, and why: "closed_stdout", "size_limit"
	// or "argv0".
	std::map<std::string, std::string> cannot;
	// The variable an empty environment keeps, if any, and why.
	std::string keep, keep_why;
};

// The entry of runtime(), or nullptr where there is none (or no such).
const Runtime *wasi_runtime();

// The names of the entries the build has.
std::vector<std::string> wasi_runtime_names();

// The directory a run must leave as it found it: its working directory,
// which HOME and TMPDIR (on Windows TEMP and TMP) name too.  The driver's
// own file, the one Out::file gives the child, lies beside it.
struct Scratch {
	std::string dir, out_file;
};
const Scratch &scratch();

// What an empty environment holds where the program's runtime needs
// something, in words: "nothing" natively.
std::string env_description();

// Starts PROGRAM with exactly ARGV, argv[0] included, and waits for it.  What
// went wrong, and what the run did beside its output, are in the result:
// the caller judges them.
Result run(const std::vector<std::string> &argv, const Setting &setting = {},
           const std::string &program = program_under_test());

#ifndef _WIN32
// Why this machine gives no pty, naming the fix, or "" if it gives one (or
// fails otherwise, which run() then reports): a root without devpts on
// /dev/pts has none, and a row that needs one skips there.
const std::string &no_pty();
#endif

#ifdef _WIN32
// A Windows caller hands over one command line, which the child's runtime
// splits; run() quotes ARGV into one with command_line().  Both are UTF-8
// here, and the child gets them as UTF-16.  msvcrt takes the program name,
// the first token, to the next quotation mark if it starts with one, else
// to the first blank, with no escapes: command_line() fails the case for an
// argv[0] that holds a quotation mark, which no command line can pass.
std::string command_line(const std::vector<std::string> &argv);
Result run_command_line(const std::string &cmdline, const Setting &setting = {},
                        const std::string &program = program_under_test());
#endif

#endif
