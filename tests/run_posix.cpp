// run() on Linux: a vfork-like clone and an exec with the exact vector,
// standard streams connected as asked, and the run watched beside its
// output: the system calls it makes that wait, and what it leaves running.
// MARKER_CHECK_EMULATOR, from the environment or else the build's (empty:
// none), is the path of a command that starts a program built for another
// machine, called as COMMAND [-L PREFIX] -0 ARGV0 PROGRAM ARGS... (as
// qemu-user is; -L where QEMU_LD_PREFIX is set, so that the child needs no
// environment for it).  A WASI module runs as its runtime's entry says
// (run.h), through that runtime's runner unless MARKER_CHECK_EMULATOR
// names another.
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h> // posix_openpt and the rest of POSIX's part
#include <string.h> // strsignal, which is POSIX's, not C's
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <asm-generic/socket.h> // SOL_SOCKET, behind <sys/socket.h>
#include <linux/prctl.h>        // behind <sys/prctl.h>
#ifdef MARKER_CHECK_SANITIZE
#include <sanitizer/asan_interface.h>
#endif
#ifdef __x86_64__
#include <linux/audit.h>
#include <linux/bpf_common.h> // behind <linux/filter.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#endif

namespace fs = std::filesystem;

namespace {

// The emulator natively, the runner under a runtime.
const std::string emulator = [] {
	const char *s = std::getenv("MARKER_CHECK_EMULATOR");
	if (s != nullptr)
		return std::string(s);
	if (const Runtime *r = wasi_runtime(); r != nullptr)
		return r->runner;
	return std::string(MARKER_CHECK_EMULATOR);
}();

// Where qemu-user finds a dynamic program's libraries: given as -L, so that
// an empty environment stays empty for qemu and the program alike.
const std::string qemu_ld_prefix = [] {
	const char *s = std::getenv("QEMU_LD_PREFIX");
	return std::string(s != nullptr && runtime().empty() ? s : "");
}();

// Whether the runtime's command holds PLACEHOLDER.
bool
uses(const Runtime &r, const std::string &placeholder)
{
	return std::any_of(
	    r.command.begin(), r.command.end(), [&](const std::string &word) {
		    return word.find(placeholder) != std::string::npos;
	    });
}

// The runtime whose command starts the program, or nullptr: none, or a
// runner's made empty by MARKER_CHECK_EMULATOR, which has the program run
// itself (a script standing in for the module).
const Runtime *
starting_runtime()
{
	const Runtime *r = wasi_runtime();
	if (r != nullptr && emulator.empty() && uses(*r, "@runner@"))
		return nullptr;
	return r;
}

// Why this driver cannot start the runtime named, or "".
std::string
cannot_start()
{
	const std::string &name = runtime();
	const Runtime *r = wasi_runtime();
	if (!name.empty() && r == nullptr) {
		std::string known;
		for (const std::string &n : wasi_runtime_names())
			known += (known.empty() ? "" : ", ") + n;
		return "MARKER_CHECK_RUNTIME=" + name +
		       " names no runtime this driver was built with: " +
		       (known.empty() ? "none" : known);
	}
	if (r != nullptr && r->program.empty() && uses(*r, "@program@"))
		return "MARKER_CHECK_RUNTIME=" + name +
		       ", but this driver was built without " + r->title +
		       " (configure with -D" + r->variable + "=PATH)";
	return "";
}

// WORD with each of the runtime's placeholders but @args@ replaced.
std::string
expand(std::string word, const Runtime &r, const std::string &program,
       const std::string &argv0)
{
	const std::pair<const char *, const std::string *> values[] = {
	    {"@program@", &r.program},
	    {"@runner@", &emulator},
	    {"@module@", &program},
	    {"@argv0@", &argv0}};
	for (const auto &[name, value] : values)
		for (size_t at = 0;
		     (at = word.find(name, at)) != std::string::npos;
		     at += value->size())
			word.replace(at, std::strlen(name), *value);
	return word;
}

// The words that start PROGRAM, before its own arguments: none natively,
// under a runtime those before the module's own vector.
std::vector<std::string>
launcher(const std::string &program)
{
	std::vector<std::string> v;
	if (const Runtime *r = starting_runtime(); r != nullptr) {
		for (const std::string &word : r->command) {
			if (word == "-0" || word == "@module@")
				break;
			v.push_back(expand(word, *r, program, ""));
		}
	} else if (!emulator.empty()) {
		v.push_back(emulator);
	}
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

// The vector to exec.  An emulator sets the program's own argv[0] with -0,
// so the program still sees exactly ARGS; a runtime's command says where
// each goes.
std::vector<std::string>
exec_vector(const std::vector<std::string> &args,
            const std::vector<std::string> &launcher,
            const std::string &program)
{
	const std::string argv0 = args.empty() ? "" : args[0];
	std::vector<std::string> v;
	if (const Runtime *r = starting_runtime(); r != nullptr) {
		for (const std::string &word : r->command)
			if (word == "@args@" && !args.empty())
				v.insert(v.end(), args.begin() + 1, args.end());
			else if (word != "@args@")
				v.push_back(expand(word, *r, program, argv0));
		return v;
	}
	if (launcher.empty())
		return args;
	v = launcher;
	if (!qemu_ld_prefix.empty())
		v.insert(v.end(), {"-L", qemu_ld_prefix});
	v.insert(v.end(), {"-0", argv0});
	v.push_back(program);
	if (!args.empty())
		v.insert(v.end(), args.begin() + 1, args.end());
	return v;
}

std::string
read_fd(int fd)
{
	std::string s;
	char buf[4096];
	for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
		s.append(buf, static_cast<size_t>(n));
	return s;
}

std::string
read_path(const std::string &path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return "";
	std::string s = read_fd(fd);
	close(fd);
	return s;
}

std::string
proc(pid_t pid, const char *file)
{
	return read_path("/proc/" + std::to_string(pid) + "/" + file);
}

pid_t
pid_of(const char *s)
{
	char *end = nullptr;
	const long n = std::strtol(s, &end, 10);
	return end != s && n > 0 ? static_cast<pid_t>(n) : 0;
}

// The numbers among a directory's names: the PIDs in /proc, the threads in
// /proc/PID/task.
std::vector<pid_t>
pids_in(const std::string &dir)
{
	std::vector<pid_t> v;
	std::error_code ec;
	for (fs::directory_iterator it(dir, ec), end; !ec && it != end;
	     it.increment(ec))
		if (const pid_t pid = pid_of(it->path().filename().c_str()))
			v.push_back(pid);
	return v;
}

// A field of /proc/PID/stat after the command: 0 its state, 2 its process
// group; "" once the process has gone.
std::string
stat_field(pid_t pid, int field)
{
	const std::string s = proc(pid, "stat");
	size_t at = s.rfind(')');
	if (at == std::string::npos)
		return "";
	for (at += 2; field > 0 && at < s.size(); field--)
		at = s.find(' ', at) + 1;
	return s.substr(at, s.find(' ', at) - at);
}

// A process as a report names it: its PID and command line, or in the
// midst of an exec, which has none, its name in brackets.
std::string
process(pid_t pid)
{
	std::string s = proc(pid, "cmdline");
	while (!s.empty() && s.back() == '\0')
		s.pop_back();
	if (s.empty()) {
		s = proc(pid, "comm");
		s = "[" + s.substr(0, s.find('\n')) + "]";
	}
	std::replace(s.begin(), s.end(), '\0', ' ');
	if (s.size() > 80) {
		s.resize(77);
		s += "...";
	}
	return "PID " + std::to_string(pid) + " (" + s + ")";
}

// A process that a child leaves running is re-parented to the nearest
// subreaper when its parent exits: with the driver one, every process the
// program left is the driver's child, or a child of one, in its process
// group or out of it, and the kernel lists them at once, where a scan of
// /proc for the group would cost a few milliseconds a row.  Standard
// descriptors that the driver lacks would be taken by its pipes, which the
// child then clobbers.
const bool subreaper = [] {
	for (int fd = 0; fd < 3; fd++)
		if (fcntl(fd, F_GETFD) < 0)
			(void)open("/dev/null", O_RDWR);
	return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}();

// The children of each thread of PID, or false where the kernel lists none
// (built without CONFIG_PROC_CHILDREN).
bool
children(pid_t pid, std::vector<pid_t> *into)
{
	bool listed = false;
	const std::string task = "/proc/" + std::to_string(pid) + "/task/";
	for (const pid_t tid : pids_in(task)) {
		const std::string file =
		    task + std::to_string(tid) + "/children";
		listed = listed || access(file.c_str(), R_OK) == 0;
		const std::string list = read_path(file);
		for (const char *p = list.c_str(); *p != '\0';) {
			char *end = nullptr;
			const long child = std::strtol(p, &end, 10);
			if (end == p)
				break;
			into->push_back(static_cast<pid_t>(child));
			p = end;
		}
	}
	return listed;
}

// Every process the program left running, described, its PID in *PIDS;
// those that have ended since are reaped and left out.
std::vector<std::string>
left_running(pid_t program, std::vector<pid_t> *pids)
{
	std::vector<pid_t> found;
	if (subreaper && children(getpid(), &found)) {
		found.erase(std::remove(found.begin(), found.end(), program),
		            found.end());
		for (size_t i = 0; i < found.size(); i++)
			(void)children(found[i], &found);
	} else {
		for (const pid_t pid : pids_in("/proc"))
			if (pid != program &&
			    stat_field(pid, 2) == std::to_string(program))
				found.push_back(pid);
	}
	std::vector<std::string> left;
	for (const pid_t pid : found) {
		const std::string state = stat_field(pid, 0);
		if (state.empty() || state == "Z") {
			(void)waitpid(pid, nullptr, WNOHANG);
			continue;
		}
		left.push_back(process(pid));
		if (stat_field(pid, 2) != std::to_string(program))
			left.back() += ", out of the program's process group";
		pids->push_back(pid);
	}
	return left;
}

// The processes but this one that hold a descriptor linked to TARGET (a
// pipe's "pipe:[INODE]", a pty's path).
std::vector<pid_t>
holders_of(const std::string &target)
{
	std::vector<pid_t> v;
	for (const pid_t pid : pids_in("/proc")) {
		std::error_code ec;
		const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
		for (fs::directory_iterator it(fds, ec), end;
		     pid != getpid() && !ec && it != end; it.increment(ec)) {
			std::error_code e;
			if (fs::read_symlink(it->path(), e).string() ==
			    target) {
				v.push_back(pid);
				break;
			}
		}
	}
	return v;
}

// What a holder's descriptor of FD's file links to: a pipe's two ends are
// one inode, a socket pair's two.
std::string
link_of(int fd)
{
	struct stat st = {};
	if (fstat(fd, &st) != 0)
		return "";
	if (S_ISFIFO(st.st_mode))
		return "pipe:[" + std::to_string(st.st_ino) + "]";
	if (S_ISSOCK(st.st_mode))
		return "socket:[" + std::to_string(st.st_ino) + "]";
	char name[64] = "";
	(void)ttyname_r(fd, name, sizeof name);
	return name;
}

#ifdef __x86_64__
// The watch: a seccomp filter, set in the child before it execs the
// program, sends each call that may wait to the driver (SECCOMP_RET_USER_
// NOTIF), which records it and lets it go on as it would (SECCOMP_USER_
// NOTIF_FLAG_CONTINUE).  The filter sees this machine's calls, those that
// qemu-user makes for a foreign program too, so one table serves.
struct Watched {
	long nr;
	const char *name;
	bool fd0; // only when it reads standard input
};

const Watched watched[] = {
    {__NR_nanosleep, "nanosleep", false},
    {__NR_clock_nanosleep, "clock_nanosleep", false},
    {__NR_poll, "poll", false},
    {__NR_ppoll, "ppoll", false},
    {__NR_select, "select", false},
    {__NR_pselect6, "pselect6", false},
    {__NR_epoll_wait, "epoll_wait", false},
    {__NR_epoll_pwait, "epoll_pwait", false},
    {__NR_epoll_pwait2, "epoll_pwait2", false},
    {__NR_wait4, "wait4", false},
    {__NR_waitid, "waitid", false},
    {__NR_pause, "pause", false},
    {__NR_rt_sigsuspend, "rt_sigsuspend", false},
    {__NR_rt_sigtimedwait, "rt_sigtimedwait", false},
    {__NR_futex_waitv, "futex_waitv", false},
    {__NR_read, "read of standard input", true},
    {__NR_readv, "readv of standard input", true},
    {__NR_pread64, "pread64 of standard input", true},
    {__NR_preadv, "preadv of standard input", true},
    {__NR_preadv2, "preadv2 of standard input", true},
    {__NR_recvfrom, "recvfrom of standard input", true},
    {__NR_recvmsg, "recvmsg of standard input", true},
    {__NR_recvmmsg, "recvmmsg of standard input", true},
};

// The futex operations that wait, of FUTEX_CMD_MASK's bits.
const unsigned futex_waits[] = {FUTEX_WAIT, FUTEX_LOCK_PI, FUTEX_WAIT_BITSET,
                                FUTEX_WAIT_REQUEUE_PI, FUTEX_LOCK_PI2};

constexpr unsigned x32_bit = 0x40000000U; // __X32_SYSCALL_BIT

sock_filter
jump_if(unsigned k, unsigned char yes, unsigned char no)
{
	return {BPF_JMP | BPF_JEQ | BPF_K, yes, no, k};
}

const std::vector<sock_filter> filter = [] {
	// A word of seccomp_data: an argument's low half, on x86-64.
	const auto ld = [](size_t offset) {
		return sock_filter{BPF_LD | BPF_W | BPF_ABS, 0, 0,
		                   static_cast<unsigned>(offset)};
	};
	const sock_filter notify{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_USER_NOTIF};
	const sock_filter allow{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};
	const size_t nr = offsetof(seccomp_data, nr);
	const size_t arg0 = offsetof(seccomp_data, args);
	// A call through another ABI (i386's int 0x80, x32's) is reported as
	// such: none is the program's to make.
	std::vector<sock_filter> f = {
	    ld(offsetof(seccomp_data, arch)),
	    jump_if(AUDIT_ARCH_X86_64, 1, 0),
	    notify,
	    ld(nr),
	    {BPF_JMP | BPF_JGE | BPF_K, 0, 1, x32_bit},
	    notify,
	};
	// A call matches one entry at most, so that each ends the filter.
	for (const Watched &w : watched) {
		const auto n = static_cast<unsigned>(w.nr);
		if (w.fd0)
			f.insert(f.end(),
			         {jump_if(n, 0, 4), ld(arg0), jump_if(0, 0, 1),
			          notify, allow, ld(nr)});
		else
			f.insert(f.end(), {jump_if(n, 0, 1), notify});
	}
	const auto waits = static_cast<unsigned char>(std::size(futex_waits));
	f.insert(f.end(), {jump_if(__NR_futex, 0, waits + 4),
	                   ld(arg0 + sizeof(seccomp_data::args[0])),
	                   {BPF_ALU | BPF_AND | BPF_K, 0, 0,
	                    static_cast<unsigned>(FUTEX_CMD_MASK)}});
	for (unsigned char i = 0; i < waits; i++)
		f.push_back(jump_if(futex_waits[i], waits - i, 0));
	f.insert(f.end(), {allow, notify, allow});
	return f;
}();

std::string
name_of(const seccomp_data &call)
{
	if (call.arch != AUDIT_ARCH_X86_64 ||
	    (static_cast<unsigned>(call.nr) & x32_bit) != 0) {
		char arch[16];
		(void)std::snprintf(arch, sizeof arch, "0x%x", call.arch);
		return "system call " + std::to_string(call.nr) +
		       " through another ABI (audit arch " + arch +
		       (call.arch == AUDIT_ARCH_X86_64 ? ", x32" : "") + ")";
	}
	if (call.nr == __NR_futex)
		return "futex wait";
	for (const Watched &w : watched)
		if (w.nr == call.nr)
			return w.name;
	return "system call " + std::to_string(call.nr);
}

// Whether the call counts against the program: each allowed for its
// reason.
bool
counts(const seccomp_notif &req, pid_t program)
{
	// qemu-user runs the program on its main thread, and its RCU thread
	// sleeps on its own (clock_nanosleep, futex; seen under each qemu
	// the configurations use): under qemu only a main thread's calls
	// count, the program's or those of a process it started.  And now and
	// then, under load, qemu's main thread waits for a lock its RCU thread
	// holds (a futex wait, seen in a tenth of the rows with twelve jobs
	// on six CPUs), which the program's own futex cannot be told from: no
	// futex counts there.
	const auto tid = static_cast<pid_t>(req.pid);
	if (!emulator.empty() && req.data.nr == __NR_futex)
		return false;
	if (!emulator.empty() && tid != program) {
		const std::string status = proc(tid, "status");
		const size_t at = status.find("\nTgid:\t");
		if (at == std::string::npos ||
		    pid_of(status.c_str() + at + 7) != tid)
			return false;
	}
#ifdef MARKER_CHECK_SANITIZE
	// LeakSanitizer's check at exit waits for the tracer it starts, and
	// under load for a futex the tracer wakes.
	if (req.data.nr == __NR_wait4 || req.data.nr == __NR_futex)
		return false;
#endif
	return true;
}
#endif

// Why this run's calls are not watched, "" if they are.
std::string
not_watched()
{
#ifndef __x86_64__
	return "the watch knows x86-64's system calls alone";
#else
	if (!runtime().empty())
		return "the calls are " + runtime() +
		       "'s, which waits as it likes, not the module's";
	return "";
#endif
}

// The calls of one run, through the listener the child handed over.
class Watch {
public:
	Watch(int fd, pid_t program) : fd_(fd), program_(program)
	{
	}
	Watch(const Watch &) = delete;
	Watch &operator=(const Watch &) = delete;
	~Watch()
	{
		if (fd_ >= 0)
			close(fd_);
	}

	int
	fd() const
	{
		return listening_ ? fd_ : -1;
	}

	// Takes one call, records it and lets it go on.
	void
	answer(short revents)
	{
#ifdef __x86_64__
		static const seccomp_notif_sizes sizes = [] {
			seccomp_notif_sizes s{};
			(void)syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0,
			              &s);
			return s;
		}();
		std::vector<unsigned char> req_buf(std::max<size_t>(
		    sizes.seccomp_notif, sizeof(seccomp_notif)));
		std::vector<unsigned char> resp_buf(std::max<size_t>(
		    sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
		auto *req = reinterpret_cast<seccomp_notif *>(req_buf.data());
		auto *resp =
		    reinterpret_cast<seccomp_notif_resp *>(resp_buf.data());
		if ((revents & POLLIN) != 0 &&
		    ioctl(fd_, SECCOMP_IOCTL_NOTIF_RECV, req) == 0) {
			if (counts(*req, program_))
				seen_[name_of(req->data)]++;
			resp->id = req->id;
			resp->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
			(void)ioctl(fd_, SECCOMP_IOCTL_NOTIF_SEND, resp);
		}
#endif
		// Every process that had the filter has ended.
		if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
			listening_ = false;
	}

	std::vector<std::string>
	waits() const
	{
		std::vector<std::string> v;
		v.reserve(seen_.size());
		for (const auto &[name, times] : seen_)
			v.push_back(times == 1
			                ? name
			                : name + " (" + std::to_string(times) +
			                      " times)");
		return v;
	}

private:
	int fd_;
	pid_t program_;
	bool listening_ = true;
	std::map<std::string, int> seen_;
};

// Said once, on the driver's standard output, for a test to see.
void
say_unwatched(const std::string &why)
{
	static bool said = false;
	if (said)
		return;
	said = true;
	std::printf("driver: the run's system calls are not watched here: "
	            "%s\n",
	            why.c_str());
	(void)std::fflush(stdout);
}

// Descriptors, closed together.
class Fds {
public:
	Fds() = default;
	Fds(const Fds &) = delete;
	Fds &operator=(const Fds &) = delete;
	~Fds()
	{
		close_all();
	}
	int
	add(int fd)
	{
		if (fd >= 0)
			fds_.push_back(fd);
		return fd;
	}
	void
	close_all()
	{
		for (const int fd : fds_)
			close(fd);
		fds_.clear();
	}
	void
	drop(int fd)
	{
		fds_.erase(std::remove(fds_.begin(), fds_.end(), fd),
		           fds_.end());
		close(fd);
	}

private:
	std::vector<int> fds_;
};

// The slave side of a pty, for the child, whose master the driver keeps in
// *MASTER; -1 if there is none.  For standard output, with the output
// translation stated: OPOST and ONLCR, so that a newline reaches the
// master as "\r\n".
int
terminal(int *master)
{
	*master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	char name[64];
	if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0 ||
	    ptsname_r(*master, name, sizeof name) != 0)
		return -1;
	const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
	termios t{};
	if (slave >= 0 && tcgetattr(slave, &t) == 0) {
		t.c_oflag |= OPOST | ONLCR;
		if (tcsetattr(slave, TCSANOW, &t) == 0)
			return slave;
	}
	if (slave >= 0)
		close(slave);
	return -1;
}

// What the child does before it execs, all set up beforehand: it shares
// the driver's memory, so only async-signal-safe calls there, and nothing
// written but its own stack.
struct Child {
	const char *path;
	char *const *argv;
	char *const *envp;
	int in, out, err; // to become 0, 1 and 2, or -1 to open the path
	const char *out_path;
	int out_flags;
	bool close_out;
	bool size_limit;
	int sock;           // the child's end of the socket to the driver
	const void *filter; // the watch's sock_fprog, or null
};

// What the child tells the driver over that socket: first whether the watch
// is set (error 0, its listener attached), then, if execve fails, why.
struct Message {
	int exec_failed;
	int error;
};

void
send_message(int sock, Message m, int fd)
{
	iovec iov{&m, sizeof m};
	msghdr msg{};
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	if (fd >= 0) {
		msg.msg_control = control;
		msg.msg_controllen = sizeof control;
		cmsghdr *c = CMSG_FIRSTHDR(&msg);
		c->cmsg_level = SOL_SOCKET;
		c->cmsg_type = SCM_RIGHTS;
		c->cmsg_len = CMSG_LEN(sizeof(int));
		std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
	}
	(void)sendmsg(sock, &msg, MSG_NOSIGNAL);
}

// One message, and the descriptor it carried in *FD; false at end of file.
bool
receive_message(int sock, Message *m, int *fd)
{
	iovec iov{m, sizeof *m};
	msghdr msg{};
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	msg.msg_control = control;
	msg.msg_controllen = sizeof control;
	ssize_t n;
	while ((n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC)) < 0 &&
	       errno == EINTR)
		;
	if (n != static_cast<ssize_t>(sizeof *m))
		return false;
	if (const cmsghdr *c = CMSG_FIRSTHDR(&msg);
	    c != nullptr && c->cmsg_type == SCM_RIGHTS)
		std::memcpy(fd, CMSG_DATA(c), sizeof *fd);
	return true;
}

// FD, or PATH opened, as descriptor TARGET.  Every descriptor the driver
// made is above 2 (subreaper).
void
become(int fd, const char *path, int flags, int target)
{
	if (fd < 0)
		fd = open(path, flags, 0600);
	if (fd >= 0) {
		(void)dup2(fd, target);
		(void)close(fd);
	}
}

// Sets the watch's filter, PROG, on this process, and returns its listener; -1
// and the error in *ERROR where it cannot.  Without privileges, a filter needs
// no_new_privs, which the program has no use for.
int
watch_me(const void *prog, int *error)
{
#ifdef __x86_64__
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
		const long fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
		                        SECCOMP_FILTER_FLAG_NEW_LISTENER, prog);
		if (fd >= 0)
			return static_cast<int>(fd);
	}
	*error = errno;
#else
	(void)prog;
	*error = ENOSYS;
#endif
	return -1;
}

[[noreturn]] void
start_child(const Child &c)
{
	// A process group of its own, so that the driver can end everything
	// it started, whatever it left behind.
	(void)setpgid(0, 0);
	// A handler here would be the driver's, in the driver's memory: none
	// may run.  And the program must meet each signal a write can raise
	// with its default action, whatever the driver inherited, or a
	// missing guard in it would go unseen.
	struct sigaction dfl = {};
	dfl.sa_handler = SIG_DFL;
	for (int sig = 1; sig < NSIG; sig++) {
		struct sigaction was = {};
		if (sigaction(sig, nullptr, &was) == 0 &&
		    (was.sa_handler != SIG_IGN || sig == SIGPIPE ||
		     sig == SIGXFSZ))
			(void)sigaction(sig, &dfl, nullptr);
	}
	become(c.in, "/dev/null", O_RDONLY, 0);
	if (c.close_out)
		(void)close(1);
	else
		become(c.out, c.out_path, c.out_flags, 1);
	become(c.err, "/dev/null", O_WRONLY, 2);
	if (c.size_limit) {
		rlimit zero{};
		(void)getrlimit(RLIMIT_FSIZE, &zero);
		zero.rlim_cur = 0;
		(void)setrlimit(RLIMIT_FSIZE, &zero);
	}
	Message m{0, 0};
	const int listener =
	    c.filter != nullptr ? watch_me(c.filter, &m.error) : -1;
	send_message(c.sock, m, listener);
	if (listener >= 0)
		(void)close(listener);
	sigset_t none;
	sigemptyset(&none);
	(void)sigprocmask(SIG_SETMASK, &none, nullptr);
	execve(c.path, c.argv, c.envp);
	send_message(c.sock, {1, errno}, -1);
	_exit(127);
}

// The child's environment: the driver's with HOME and TMPDIR the working
// directory, or none but what the runtime needs.
std::vector<std::string>
environment(Env env)
{
	std::vector<std::string> v;
	if (env == Env::empty) {
		const Runtime *r = wasi_runtime();
		const char *value = r != nullptr && !r->keep.empty()
		                        ? std::getenv(r->keep.c_str())
		                        : nullptr;
		if (value != nullptr)
			v.push_back(r->keep + "=" + value);
		return v;
	}
	for (char **e = environ; *e != nullptr; e++)
		if (std::strncmp(*e, "HOME=", 5) != 0 &&
		    std::strncmp(*e, "TMPDIR=", 7) != 0)
			v.emplace_back(*e);
	v.push_back("HOME=" + scratch().dir);
	v.push_back("TMPDIR=" + scratch().dir);
	return v;
}

std::vector<char *>
pointers(std::vector<std::string> &strings)
{
	std::vector<char *> v;
	v.reserve(strings.size() + 1);
	for (auto &s : strings)
		v.push_back(s.data());
	v.push_back(nullptr);
	return v;
}

using Clock = std::chrono::steady_clock;

// One of the child's streams that the driver reads to its end: a pipe, a
// socket, or a pty's master, which reads EIO once no one holds its slave.
struct Stream {
	int fd;
	std::string *into;
	const char *name;
	std::string link; // what a holder's descriptor links to
	bool open = true;
};

enum class Read : unsigned char { data, none_yet, end };

Read
read_some(Stream &s)
{
	char buf[4096];
	const ssize_t got = read(s.fd, buf, sizeof buf);
	if (got > 0) {
		s.into->append(buf, static_cast<size_t>(got));
		return Read::data;
	}
	if (got < 0 && (errno == EINTR || errno == EAGAIN))
		return Read::none_yet;
	s.open = false;
	return Read::end;
}

// The program has exited, unreaped, so that its PID and process group stay
// its own: what it left running, and what holds its streams still, must
// show now.  Ends all of it, and returns its PIDs.
std::vector<pid_t>
at_exit(pid_t pid, std::vector<Stream> &streams, Result &r)
{
	for (Stream &s : streams) {
		(void)fcntl(s.fd, F_SETFL, O_NONBLOCK);
		while (s.open && read_some(s) == Read::data)
			;
	}
	std::vector<pid_t> left;
	r.left = left_running(pid, &left);
	for (const Stream &s : streams) {
		if (!s.open)
			continue;
		std::string by;
		for (const pid_t holder : holders_of(s.link)) {
			by += (by.empty() ? " by " : ", ") + process(holder);
			left.push_back(holder);
		}
		if (by.empty())
			by = " by a process unknown";
		r.left.push_back(std::string(s.name) +
		                 " still open when the program had exited, "
		                 "held" +
		                 by);
	}
	if (!r.left.empty())
		(void)kill(-pid, SIGKILL);
	for (const pid_t p : left)
		(void)kill(p, SIGKILL);
	return left;
}

// Follows the child until it has exited and its streams are at their end,
// or until the deadline: answers the watch and reads the streams.  Returns
// whether it exited, and the PIDs of what it left, in *LEFT.
bool
follow(pid_t pid, std::vector<Stream> &streams, Watch &watch,
       Clock::time_point deadline, Result &r, std::vector<pid_t> *left)
{
	Fds mine;
	const int pidfd =
	    mine.add(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
	bool exited = false;
	while (!exited || std::any_of(streams.begin(), streams.end(),
	                              [](const Stream &s) { return s.open; })) {
		const auto ms = std::chrono::ceil<std::chrono::milliseconds>(
		                    deadline - Clock::now())
		                    .count();
		if (ms <= 0)
			break;
		std::vector<pollfd> fds;
		fds.reserve(streams.size() + 2);
		for (const Stream &s : streams)
			fds.push_back({s.open ? s.fd : -1, POLLIN, 0});
		fds.push_back({watch.fd(), POLLIN, 0});
		fds.push_back({exited ? -1 : pidfd, POLLIN, 0});
		// Without a pidfd (Linux before 5.3), the exit is polled for.
		const auto wait = pidfd < 0 && !exited ? std::min<long>(ms, 1)
		                                       : static_cast<long>(ms);
		if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 &&
		    errno != EINTR) {
			r.trouble.push_back("poll failed: " +
			                    std::string(std::strerror(errno)));
			break;
		}
		if (fds[streams.size()].revents != 0)
			watch.answer(fds[streams.size()].revents);
		for (size_t i = 0; i < streams.size(); i++)
			if (fds[i].revents != 0)
				(void)read_some(streams[i]);
		siginfo_t info{};
		if (exited || (pidfd >= 0 && fds.back().revents == 0) ||
		    waitid(P_PID, static_cast<id_t>(pid), &info,
		           WEXITED | WNOHANG | WNOWAIT) != 0 ||
		    info.si_pid != pid)
			continue;
		exited = true;
		*left = at_exit(pid, streams, r);
	}
	const std::string after = std::to_string(deadline_seconds) + " s";
	if (!exited)
		r.trouble.push_back("the program did not end within " + after);
	else if (std::any_of(streams.begin(), streams.end(),
	                     [](const Stream &s) { return s.open; }))
		r.trouble.push_back("its output stayed open past the " + after +
		                    " deadline");
	return exited;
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

std::string
env_description()
{
	if (const Runtime *r = wasi_runtime(); r != nullptr && !r->keep.empty())
		return r->keep + " alone, " + r->keep_why;
	return "nothing";
}

Result
run(const std::vector<std::string> &argv, const Setting &setting,
    const std::string &program)
{
	// With SIGCHLD ignored, as a caller may leave it, the kernel reaps the
	// child itself and there is no status to wait for.
	(void)signal(SIGCHLD, SIG_DFL);

	Result r;
	if (const std::string why = cannot_start(); !why.empty()) {
		r.trouble.push_back(why);
		return r;
	}
	const std::vector<std::string> through = launcher(program);
	std::vector<std::string> vec = exec_vector(argv, through, program);
	std::vector<char *> exec_argv = pointers(vec);
	std::vector<std::string> env = environment(setting.env);
	std::vector<char *> envp = pointers(env);
	const std::string &path = through.empty() ? program : through[0];
	const std::string &out_file = scratch().out_file;

	// Every descriptor is close-on-exec: the child gets only what it is
	// given, as 0, 1 and 2.  The driver keeps its ends in MINE, the
	// child's are in THEIRS.
	Fds mine;
	Fds theirs;
	int err[2] = {-1, -1};
	int out[2] = {-1, -1};
	int in[2] = {-1, -1};
	int sock[2] = {-1, -1};
	// A pair whose first end is the driver's, unless it is standard
	// input's.
	const auto made = [&mine, &theirs](int rc, const int *p,
	                                   bool input = false) {
		mine.add(p[input ? 1 : 0]);
		theirs.add(p[input ? 0 : 1]);
		return rc == 0;
	};
	const Out o = setting.out;
	bool ok =
	    made(pipe2(err, O_CLOEXEC), err) &&
	    made(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sock),
	         sock);
	if (o == Out::pipe || o == Out::reader_gone)
		ok = ok && made(pipe2(out, O_CLOEXEC), out);
	if (o == Out::socket || o == Out::socket_peer_gone)
		ok = ok && made(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC,
		                           0, out),
		                out);
	if (o == Out::tty)
		ok = ok && (out[1] = theirs.add(terminal(&out[0]))) >= 0 &&
		     mine.add(out[0]) >= 0;
	if (o == Out::hung_up_tty) {
		// A terminal whose other side has hung up: every write to it
		// fails with EIO, yet it is still a pty's device, which glibc
		// line-buffers, so a write fails at once, inside the program,
		// rather than at exit.
		int master = -1;
		out[1] = theirs.add(terminal(&master));
		if (master >= 0)
			close(master);
		ok = ok && out[1] >= 0 && write(out[1], "x", 1) == -1 &&
		     errno == EIO;
	}
	if (setting.in == In::open_pipe)
		ok = ok && made(pipe2(in, O_CLOEXEC), in, true);
	if (setting.in == In::tty)
		ok = ok && (in[0] = theirs.add(terminal(&in[1]))) >= 0 &&
		     mine.add(in[1]) >= 0;
	if (!ok) {
		r.trouble.push_back("cannot connect the child's streams: " +
		                    std::string(std::strerror(errno)));
		return r;
	}
	if (o == Out::reader_gone || o == Out::socket_peer_gone)
		mine.drop(out[0]);

	Child c{};
	c.path = path.c_str();
	c.argv = exec_argv.data();
	c.envp = envp.data();
	c.in = in[0];
	c.out = out[1];
	c.err = err[1];
	c.out_path = o == Out::full ? "/dev/full" : out_file.c_str();
	c.out_flags = o == Out::full ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
	c.close_out = o == Out::closed;
	c.size_limit = o == Out::size_limit;
	c.sock = sock[1];
	r.unwatched = not_watched();
#ifdef __x86_64__
	const sock_fprog prog{static_cast<unsigned short>(filter.size()),
	                      const_cast<sock_filter *>(filter.data())};
	if (r.unwatched.empty())
		c.filter = &prog;
#endif
	const std::string out_link = out[1] >= 0 ? link_of(out[1]) : "";
	const std::string err_link = link_of(err[1]);

	const auto deadline =
	    Clock::now() + std::chrono::seconds(deadline_seconds);
	// As posix_spawn does: the child shares the driver's memory, on a
	// stack of its own, and the driver waits until it has exec'd, so that
	// the run costs no copy of the driver's pages and one wait, not three.
	// Signals wait too, for the child must not run the driver's handlers.
	alignas(16) static char stack[256 * 1024];
	sigset_t all;
	sigset_t was;
	sigfillset(&all);
	(void)pthread_sigmask(SIG_SETMASK, &all, &was);
#ifdef MARKER_CHECK_SANITIZE
	// The last child left its frames there, as AddressSanitizer marked
	// them.
	ASAN_UNPOISON_MEMORY_REGION(stack, sizeof stack);
#endif
	const auto start = [](void *child) -> int {
		start_child(*static_cast<const Child *>(child));
	};
	const pid_t pid = clone(start, stack + sizeof stack,
	                        CLONE_VM | CLONE_VFORK | SIGCHLD, &c);
	(void)pthread_sigmask(SIG_SETMASK, &was, nullptr);
	theirs.close_all();
	if (pid < 0) {
		r.trouble.push_back("clone failed: " +
		                    std::string(std::strerror(errno)));
		return r;
	}
	Message m{};
	int listener = -1;
	if (!receive_message(sock[0], &m, &listener)) {
		r.trouble.push_back("the child ended before it could exec");
	} else if (m.error != 0) {
		r.unwatched = "seccomp refused the watch's filter (" +
		              std::string(std::strerror(m.error)) + ")";
		say_unwatched(r.unwatched);
	}
	Watch watch(listener, pid);
	// At end of file once the exec has closed the child's end.
	if (receive_message(sock[0], &m, &listener) && m.exec_failed != 0)
		r.trouble.push_back("cannot start " + path + ": " +
		                    std::strerror(m.error));

	std::vector<Stream> streams;
	if (o != Out::reader_gone && o != Out::socket_peer_gone && out[0] >= 0)
		streams.push_back(
		    {out[0], &r.out, "standard output", out_link});
	streams.push_back({err[0], &r.err, "standard error", err_link});
	std::vector<pid_t> left;
	const bool exited = follow(pid, streams, watch, deadline, r, &left);
	r.waits = watch.waits();

	(void)kill(-pid, SIGKILL);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid) {
		r.trouble.push_back("waitpid failed: " +
		                    std::string(std::strerror(errno)));
		return r;
	}
	// What was killed, and came back to the driver (subreaper).
	for (const pid_t p : left)
		(void)waitpid(p, nullptr, 0);
	while (waitpid(-1, nullptr, WNOHANG) > 0)
		;
	if (WIFEXITED(status)) {
		r.status = WEXITSTATUS(status);
	} else {
		r.status = 128 + WTERMSIG(status);
		// A signal sent above, after the deadline, is not the
		// program's own.
		if (exited)
			r.trouble.push_back(
			    "the program was killed by signal " +
			    std::to_string(WTERMSIG(status)) + " (" +
			    strsignal(WTERMSIG(status)) + ")");
	}
	if (o == Out::file || o == Out::size_limit)
		r.out = read_path(out_file);
	return r;
}
