// usage: in_root ROOT -0 ARGV0 PROGRAM [ARG...]
// Starts PROGRAM, a path inside the root directory ROOT, with the argument
// vector ARGV0 ARG..., as qemu-user is called (tests/run_posix.cpp): the
// driver's emulator for a program installed in a root of its own.  It
// needs root, for chroot(2).  The working directory stays the caller's,
// outside the root, as the driver's cases give it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

int
main(int argc, char **argv)
{
	if (argc < 5 || std::strcmp(argv[2], "-0") != 0) {
		(void)std::fputs("usage: in_root ROOT -0 ARGV0 PROGRAM [ARG...]\n",
		                 stderr);
		return 127;
	}
	if (chroot(argv[1]) != 0) {
		std::fprintf(stderr, "in_root: chroot %s: %s\n", argv[1],
		             std::strerror(errno));
		return 127;
	}
	std::vector<char *> v{argv[3]};
	v.insert(v.end(), argv + 5, argv + argc);
	v.push_back(nullptr);
	execv(argv[4], v.data());
	std::fprintf(stderr, "in_root: %s: %s\n", argv[4], std::strerror(errno));
	return 127;
}
