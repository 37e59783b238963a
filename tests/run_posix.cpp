// run() on Linux: posix_spawn with the exact vector, standard streams
// connected as asked.  MARKER_CHECK_EMULATOR, from the environment or else
// the build's (empty: none), is the path of a command that starts a program
// built for another machine, called as COMMAND -0 ARGV0 PROGRAM ARGS... (as
// qemu-user is).  A WASI build has a runner for each runtime (run.h):
// WasmEdge's, and Node's as the default, which Bun and Deno run as a
// script, as BUN RUNNER -0 ARGV0 PROGRAM ARGS... and DENO run
// --allow-read=PROGRAM RUNNER ...; Bun natively runs the module itself, as
// BUN PROGRAM -- ARGS..., and names argv[0] itself.  Bun and Deno are the
// build's (MARKER_CHECK_BUN, MARKER_CHECK_DENO).
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h> // posix_openpt and the rest of POSIX's part
#include <string.h> // strsignal, which is POSIX's, not C's
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string emulator = [] {
	const char *s = std::getenv("MARKER_CHECK_EMULATOR");
	if (s != nullptr)
		return std::string(s);
	if (runtime() == "wasmedge")
		return std::string(MARKER_CHECK_WASMEDGE_RUNNER);
	return std::string(MARKER_CHECK_EMULATOR);
}();

// Why this driver cannot start the runtime named, or "".
std::string
cannot_start()
{
	const std::string &r = runtime();
	if (!r.empty() && r != "node" && r != "wasmedge" && r != "bun" &&
	    r != "bun-native" && r != "deno")
		return "MARKER_CHECK_RUNTIME=" + r +
		       " names no runtime: node, wasmedge, bun, bun-native or "
		       "deno";
	if ((r == "bun" || r == "bun-native") &&
	    std::string(MARKER_CHECK_BUN).empty())
		return "MARKER_CHECK_RUNTIME=" + r +
		       ", but this driver was built without Bun "
		       "(configure with -DBUN=PATH)";
	if (r == "deno" && std::string(MARKER_CHECK_DENO).empty())
		return "MARKER_CHECK_RUNTIME=deno, but this driver was built "
		       "without Deno (configure with -DDENO=PATH)";
	return "";
}

// The words that start PROGRAM, before its own arguments: none natively.
std::vector<std::string>
launcher(const std::string &program)
{
	std::vector<std::string> v;
	if (runtime() == "bun" || runtime() == "bun-native")
		v.emplace_back(MARKER_CHECK_BUN);
	else if (runtime() == "deno")
		// Deno lets a script read nothing it is not granted, and the
		// runner reads the module alone.
		v = {MARKER_CHECK_DENO, "run", "--allow-read=" + program};
	if (runtime() != "bun-native" && !emulator.empty())
		v.push_back(emulator);
	return v;
}

// Says, before the first case, what starts the program, so that a run shows
// which emulator or runner it judged.
class NameEmulator : public testing::Environment {
public:
	void
	SetUp() override
	{
		std::string through;
		for (const std::string &word : launcher(program_under_test()))
			through += (through.empty() ? "" : " ") + word;
		std::printf("The program is started through: %s\n",
		            through.empty() ? "nothing" : through.c_str());
		(void)std::fflush(stdout);
	}
};

const auto *const name_emulator =
    testing::AddGlobalTestEnvironment(new NameEmulator);

// The vector to exec, after the LAUNCHER's words.  A runner sets the
// program's own argv[0] with -0, so the program still sees exactly ARGS.
// Bun natively gives it the module's path instead, and takes a "--" right
// after the module for its own: one given, the module gets the rest.
std::vector<std::string>
exec_vector(const std::vector<std::string> &args,
            const std::vector<std::string> &launcher,
            const std::string &program)
{
	if (launcher.empty())
		return args;
	std::vector<std::string> v = launcher;
	const bool bun_native = runtime() == "bun-native";
	if (!bun_native)
		v.insert(v.end(), {"-0", args.empty() ? "" : args[0]});
	v.push_back(program);
	if (bun_native)
		v.emplace_back("--");
	if (!args.empty())
		v.insert(v.end(), args.begin() + 1, args.end());
	return v;
}

// Reads a regular file the child wrote, after it has ended.
std::string
read_file(int fd)
{
	std::string s;
	char buf[4096];
	for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
		s.append(buf, static_cast<size_t>(n));
	close(fd);
	return s;
}

using Clock = std::chrono::steady_clock;

// One of the child's pipes, read until end of file.
struct Stream {
	int fd;
	std::string *into;
	const char *name;
};

// Reads every stream until each reaches end of file or the deadline passes,
// and closes them.  Returns the names of those still open, if any: a process
// the child left behind may hold a pipe long after the child has gone, and
// a caller that reads to end of file, as $(...) does, would wait with it.
std::string
read_streams(std::vector<Stream> streams, Clock::time_point deadline)
{
	std::vector<pollfd> fds;
	fds.reserve(streams.size());
	for (const Stream &s : streams)
		fds.push_back({s.fd, POLLIN, 0});
	size_t open = fds.size();
	while (open > 0) {
		auto left = std::chrono::ceil<std::chrono::milliseconds>(
		    deadline - Clock::now());
		if (left.count() <= 0)
			break;
		const int n = poll(fds.data(), fds.size(),
		                   static_cast<int>(left.count()));
		if (n < 0 && errno != EINTR) {
			ADD_FAILURE()
			    << "poll failed: " << std::strerror(errno);
			break;
		}
		for (size_t i = 0; n > 0 && i < fds.size(); i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buf[4096];
			const ssize_t got = read(fds[i].fd, buf, sizeof buf);
			if (got > 0) {
				streams[i].into->append(
				    buf, static_cast<size_t>(got));
			} else if (got == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1; // poll skips it from now on
				open--;
			}
		}
	}
	std::string still_open;
	for (size_t i = 0; i < fds.size(); i++) {
		if (fds[i].fd < 0)
			continue;
		close(fds[i].fd);
		still_open += still_open.empty() ? "" : " and ";
		still_open += streams[i].name;
	}
	return still_open;
}

enum class End : unsigned char { exited, running, unknown };

// Whether the child has exited, waiting for it until the deadline.  It is
// left unreaped, so that its process group, named by its PID, cannot be
// taken by another process before the group is killed.
End
wait_until(pid_t pid, Clock::time_point deadline)
{
	for (;;) {
		siginfo_t info{};
		if (waitid(P_PID, static_cast<id_t>(pid), &info,
		           WEXITED | WNOHANG | WNOWAIT) != 0) {
			ADD_FAILURE()
			    << "waitid failed: " << std::strerror(errno);
			return End::unknown;
		}
		if (info.si_pid == pid)
			return End::exited;
		if (Clock::now() > deadline)
			return End::running;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

// Bounds the whole run, from the spawn to the last byte read, by the
// deadline: reads the streams to end of file, waits for the child, then
// kills its process group, which ends whatever it left behind, and reaps
// it.  Returns -1 if there is no status to read.
int
finish(pid_t pid, std::vector<Stream> streams)
{
	const auto deadline =
	    Clock::now() + std::chrono::seconds(deadline_seconds);
	const std::string still_open =
	    read_streams(std::move(streams), deadline);
	const End end = wait_until(pid, deadline);
	// With no status to wait for, the child is gone, and its PID may be
	// another's by now: there is no group left to kill.
	if (end == End::unknown)
		return -1;
	if (end == End::running)
		ADD_FAILURE() << "the program did not end within "
		              << deadline_seconds << " s";
	else if (!still_open.empty())
		ADD_FAILURE()
		    << "the program ended, but its " << still_open
		    << " stayed open past the " << deadline_seconds
		    << " s deadline: a process it left behind holds it";
	(void)kill(-pid, SIGKILL);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid) {
		ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
		return -1;
	}
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	// A signal sent above, after the deadline, is not the program's own.
	if (end == End::exited)
		ADD_FAILURE()
		    << "the program was killed by signal " << WTERMSIG(status)
		    << " (" << strsignal(WTERMSIG(status)) << ")";
	return 128 + WTERMSIG(status);
}

// A terminal whose other side has hung up: the slave side of a pty whose
// master is closed.  Every write to it fails with EIO, yet it is still a
// pty's device, which glibc line-buffers, so a write fails at once, inside
// the program, rather than at exit.
int
hung_up_terminal()
{
	const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
		ADD_FAILURE() << "no pty: " << std::strerror(errno);
		if (master >= 0)
			close(master);
		return -1;
	}
	const char *name = ptsname(master);
	const int slave =
	    name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
	close(master); // hangs the slave up, there and then
	if (slave < 0) {
		ADD_FAILURE() << "cannot open the pty's slave side";
		return -1;
	}
	if (write(slave, "x", 1) != -1 || errno != EIO) {
		ADD_FAILURE() << "the pty did not hang up";
		close(slave);
		return -1;
	}
	return slave;
}

} // namespace

const std::string &
no_pty()
{
	static const std::string why = [] {
		const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (master >= 0) {
			close(master);
			return std::string();
		}
		// ENODEV: /dev/ptmx finds no devpts beside it; ENOENT: no
		// /dev/ptmx at all.
		if (errno != ENODEV && errno != ENOENT)
			return std::string();
		return "no pty here (posix_openpt: " +
		       std::string(std::strerror(errno)) +
		       "): mount devpts on /dev/pts to run this row";
	}();
	return why;
}

namespace {

// Adds to ACTIONS what connects the child's standard output as OUT asks.
void
connect_stdout(posix_spawn_file_actions_t *actions, Out out, int *out_fds,
               int tty)
{
	switch (out) {
	case Out::pipe:
	case Out::socket:
		posix_spawn_file_actions_adddup2(actions, out_fds[1], 1);
		break;
	case Out::reader_gone:
	case Out::socket_peer_gone:
		close(out_fds[0]);
		out_fds[0] = -1;
		posix_spawn_file_actions_adddup2(actions, out_fds[1], 1);
		break;
	case Out::file:
	case Out::size_limit:
		posix_spawn_file_actions_addopen(actions, 1, "stdout.txt",
		                                 O_WRONLY | O_CREAT | O_TRUNC,
		                                 0600);
		break;
	case Out::closed:
		posix_spawn_file_actions_addclose(actions, 1);
		break;
	case Out::full:
		posix_spawn_file_actions_addopen(actions, 1, "/dev/full",
		                                 O_WRONLY, 0);
		break;
	case Out::hung_up_tty:
		posix_spawn_file_actions_adddup2(actions, tty, 1);
		break;
	}
}

} // namespace

Result
run(const std::vector<std::string> &argv, Out out, In in,
    const std::string &program)
{
	// With SIGCHLD ignored, as a caller may leave it, the kernel reaps the
	// child itself and there is no status to wait for.
	(void)signal(SIGCHLD, SIG_DFL);

	if (const std::string why = cannot_start(); !why.empty()) {
		ADD_FAILURE() << why;
		return {};
	}
	const std::vector<std::string> through = launcher(program);
	std::vector<std::string> vec = exec_vector(argv, through, program);
	std::vector<char *> exec_argv;
	exec_argv.reserve(vec.size() + 1);
	for (auto &arg : vec)
		exec_argv.push_back(arg.data());
	exec_argv.push_back(nullptr);
	const std::string &path = through.empty() ? program : through[0];

	// Every descriptor the test keeps is close-on-exec: the child gets
	// only what the file actions give it.
	int out_fds[2] = {-1, -1};
	int err_fds[2] = {-1, -1};
	int in_fds[2] = {-1, -1};
	const int tty = out == Out::hung_up_tty ? hung_up_terminal() : -1;
	if (out == Out::hung_up_tty && tty < 0)
		return {};
	const bool on_socket =
	    out == Out::socket || out == Out::socket_peer_gone;
	if (pipe2(err_fds, O_CLOEXEC) != 0 ||
	    ((out == Out::pipe || out == Out::reader_gone) &&
	     pipe2(out_fds, O_CLOEXEC) != 0) ||
	    (on_socket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0,
	                             out_fds) != 0) ||
	    (in == In::open_pipe && pipe2(in_fds, O_CLOEXEC) != 0)) {
		ADD_FAILURE()
		    << "pipe2 or socketpair failed: " << std::strerror(errno);
		return {};
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (in == In::open_pipe)
		posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
	else
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null",
		                                 O_RDONLY, 0);
	connect_stdout(&actions, out, out_fds, tty);
	posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);

	// The child leads a process group of its own, so that the driver can
	// end everything it started, whatever it left behind.
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	posix_spawnattr_setpgroup(&attr, 0);
	// The child must meet each signal a write can raise with its default
	// action, whatever this process inherited, or a missing guard in the
	// program would go unseen.
	sigset_t sigs;
	sigemptyset(&sigs);
	posix_spawnattr_setsigmask(&attr, &sigs);
	sigaddset(&sigs, SIGPIPE);
	sigaddset(&sigs, SIGXFSZ);
	posix_spawnattr_setsigdefault(&attr, &sigs);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP |
	                                    POSIX_SPAWN_SETSIGMASK |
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
	const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr,
	                           exec_argv.data(), environ);
	if (out == Out::size_limit)
		setrlimit(RLIMIT_FSIZE, &fsize);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	close(err_fds[1]);
	if (out_fds[1] != -1)
		close(out_fds[1]);
	if (in_fds[0] != -1)
		close(in_fds[0]);
	if (tty != -1)
		close(tty);

	Result r;
	if (rc != 0) {
		ADD_FAILURE() << "posix_spawn " << path << " failed: " << rc;
		close(err_fds[0]);
		if (out_fds[0] != -1)
			close(out_fds[0]);
	} else {
		std::vector<Stream> streams;
		if (out_fds[0] != -1)
			streams.push_back(
			    {out_fds[0], &r.out, "standard output"});
		streams.push_back({err_fds[0], &r.err, "standard error"});
		r.status = finish(pid, std::move(streams));
		if (out == Out::file || out == Out::size_limit)
			r.out =
			    read_file(open("stdout.txt", O_RDONLY | O_CLOEXEC));
		if (r.status == 127)
			ADD_FAILURE() << "status 127: " << program
			              << " could not be started (missing, or "
			                 "not built for this machine); this is "
			                 "not a verdict";
	}
	if (in_fds[1] != -1)
		close(in_fds[1]);
	return r;
}
