// run() on Linux: posix_spawn with the exact vector, standard streams
// connected as asked.  MARKER_CHECK_EMULATOR, from the environment or else
// the build's (empty: none), is the path of a command that starts a program
// built for another machine, called as COMMAND -0 ARGV0 PROGRAM ARGS... (as
// qemu-user is).
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string emulator = [] {
	const char *s = std::getenv("MARKER_CHECK_EMULATOR");
	return std::string(s != nullptr ? s : MARKER_CHECK_EMULATOR);
}();

// The vector to exec.  Under an emulator the program's own argv[0] is set
// with -0, so the program still sees exactly ARGS.
std::vector<std::string>
exec_vector(const std::vector<std::string> &args, const std::string &program)
{
	if (emulator.empty())
		return args;
	std::vector<std::string> v{emulator, "-0", args.empty() ? "" : args[0],
	                           program};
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

// Waits for the child until the deadline, then kills it.  Returns -1 if
// there is no status to read.
int
wait_for(pid_t pid)
{
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::seconds(deadline_seconds);
	int status = 0;
	pid_t got;
	while ((got = waitpid(pid, &status, WNOHANG)) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			got = waitpid(pid, &status, 0);
			ADD_FAILURE() << "the program did not end within "
			              << deadline_seconds << " s";
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (got != pid) {
		ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
		return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

Result
run(const std::vector<std::string> &argv, Out out, In in,
    const std::string &program)
{
	// With SIGCHLD ignored, as a caller may leave it, the kernel reaps the
	// child itself and there is no status to wait for.
	(void)signal(SIGCHLD, SIG_DFL);

	std::vector<std::string> vec = exec_vector(argv, program);
	std::vector<char *> exec_argv;
	exec_argv.reserve(vec.size() + 1);
	for (auto &arg : vec)
		exec_argv.push_back(arg.data());
	exec_argv.push_back(nullptr);
	const std::string &path = emulator.empty() ? program : emulator;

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
	int rc = posix_spawn(&pid, path.c_str(), &actions, &attr,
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
			r.out = drain(open("stdout.txt", O_RDONLY | O_CLOEXEC));
		r.err = drain(err_fds[0]);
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
