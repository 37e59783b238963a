// Starts the program under test as a separate process and collects what the
// tests judge.  run_posix.cpp and run_windows.cpp are the two ways of doing
// it; this is all the tables need to know.
#ifndef RUN_H
#define RUN_H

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
};

struct Result {
	// The exit status, or 128 + the signal's number if one killed it.
	int status = -1;
	// Standard output, if it went to a pipe or file the test reads.
	std::string out;
	std::string err;
};

// A run that takes longer has hung: it is killed and the case fails.  The
// driver's --deadline=SECONDS sets it, 20 unless given.
extern int deadline_seconds;

// MARKER_CHECK_PROGRAM from the environment, or else the build tree's.
const std::string &program_under_test();

// The runtime that runs a WASI module: "node", "wasmedge", "bun" or "deno"
// through the download's runner, or "bun-native", Bun's own WASI.  One
// driver serves them all, and each test names its own in
// MARKER_CHECK_RUNTIME, or else it is the build's.  Empty where the program
// runs without one.
const std::string &runtime();

// Starts PROGRAM with exactly ARGV, argv[0] included, and waits for it.  A
// child that cannot be started, that hangs, that dies of a signal (on
// Windows, of an exception), or whose end cannot be read fails the current
// test, whatever its status.
Result run(const std::vector<std::string> &argv, Out out = Out::pipe,
           In in = In::null, const std::string &program = program_under_test());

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
Result run_command_line(const std::string &cmdline, Out out = Out::pipe,
                        In in = In::null,
                        const std::string &program = program_under_test());
#endif

#endif
