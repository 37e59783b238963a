/*
 * usage: as_in_container [--unrandomized] PROGRAM [ARG...]
 * Runs PROGRAM as a container's default seccomp profile would: personality(2)
 * is allowed only for the few values that profile allows, so address-space
 * randomization cannot be turned off.  Linux on x86-64 only.
 *
 * --unrandomized turns it off first, as setarch -R does, and PROGRAM
 * inherits that: what then differs from a run outside is the refusal alone,
 * not Wine's rare failure to start where the heap lands on an address it
 * needs (packaging/windows/wine-run.sh), which a test cannot hold still.
 */
#include <errno.h>
#include <linux/audit.h>
#include <linux/bpf_common.h>
#include <linux/filter.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#define ALLOW_IF(value)                                                        \
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (value), 0, 1),                    \
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)

int
main(int argc, char **argv)
{
	struct sock_filter filter[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
	             offsetof(struct seccomp_data, arch)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
	             offsetof(struct seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_personality, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    /* The low 32 bits: the kernel reads the argument as an int. */
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
	             offsetof(struct seccomp_data, args[0])),
	    ALLOW_IF(0x0),
	    ALLOW_IF(0x8),
	    ALLOW_IF(0x20000),
	    ALLOW_IF(0x20008),
	    ALLOW_IF(0xffffffff),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
	};
	struct sock_fprog prog = {sizeof filter / sizeof filter[0], filter};
	int unrandomized = argc > 1 && strcmp(argv[1], "--unrandomized") == 0;

	if (unrandomized) {
		argv++;
		argc--;
	}
	if (argc < 2) {
		(void)fputs("usage: as_in_container [--unrandomized] PROGRAM "
		            "[ARG...]\n",
		            stderr);
		return 2;
	}
	if (unrandomized &&
	    personality(personality(0xffffffff) | ADDR_NO_RANDOMIZE) == -1) {
		perror("as_in_container: personality");
		return 126;
	}
	if (prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) != 0 ||
	    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
		perror("as_in_container: seccomp");
		return 126;
	}
	execvp(argv[1], argv + 1);
	perror(argv[1]);
	return 127;
}
