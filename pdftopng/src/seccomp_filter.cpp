#include "seccomp_filter.h"

#include "sanitizer_build.h"

#include <cerrno>
#include <cstring>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
    // The calls allowed as they are, and why the converter makes them. Calls
    // that name a file are left to Landlock, which decides by the path.
    const char* const allowedCalls[] = {
        // Memory: MuPDF's allocations, the page buffers, thread stacks.
        "brk", "mmap", "munmap", "mremap", "mprotect", "madvise",
        // Threads and their locks; clone is allowed below for threads only.
        "set_robust_list", "get_robust_list", "rseq", "futex", "futex_waitv", "set_tid_address", "sched_yield",
        "sched_getaffinity", "gettid", "getpid", "exit", "exit_group", "restart_syscall",
        // Time: the phase clock, the waits for a page held open, a fuzzer's timeouts.
        "clock_gettime", "clock_getres", "gettimeofday", "time", "nanosleep", "clock_nanosleep", "setitimer",
        "getitimer", "alarm",
        // Signals: the polite stops and their clean-up; kill and tgkill below
        // for this process only.
        "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "pause", "rt_sigtimedwait",
        // Descriptors already open (the PDF, standard input and output) and
        // those of the page files.
        "read", "write", "readv", "writev", "pread64", "pwrite64", "lseek", "close", "fstat", "fcntl", "dup",
        "dup3", "fsync", "fdatasync", "ftruncate", "poll", "ppoll", "select", "pselect6",
        // Files by name, which Landlock narrows to the output folder.
        "open", "openat", "openat2", "stat", "lstat", "newfstatat", "statx", "access", "faccessat", "faccessat2",
        "readlink", "readlinkat", "getcwd", "getdents", "getdents64", "rename", "renameat", "renameat2", "link", "linkat",
        "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir",
        // The memory budget and what the C library asks of the system.
        "getrlimit", "sysinfo", "uname", "getuid", "geteuid", "getgid", "getegid", "getrandom", "getrusage",
        "times",
#ifdef PDFTOPNG_SANITIZED
        // LeakSanitizer's helper task that stops the threads; the pipe through
        // which the undefined-behaviour checks try whether memory is readable.
        "ptrace", "wait4", "waitid", "getppid", "sched_getparam", "sched_getscheduler", "prctl", "pipe", "pipe2",
#endif
    };

    // Calls refused with "operation not permitted", which the table names
    // so that nobody adds them above by mistake; all else not allowed above
    // reports "function not implemented", as on a kernel without it.
    const char* const refusedCalls[] = {
        // Sockets of every family: no network, no X server, no session bus.
        "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4", "sendto", "sendmsg", "recvfrom",
        "recvmsg",
        // Starting programs.
        "execve", "execveat", "fork", "vfork",
        // Other processes.
        "process_vm_readv", "process_vm_writev", "pidfd_open", "pidfd_getfd", "kcmp",
#ifndef PDFTOPNG_SANITIZED
        "ptrace",
#endif
        // The system: mounts, keys, BPF, performance counters, modules.
        "mount", "umount2", "pivot_root", "chroot", "unshare", "setns", "add_key", "request_key", "keyctl", "bpf",
        "perf_event_open", "init_module", "finit_module", "delete_module", "kexec_load", "reboot", "swapon",
        "swapoff", "userfaultfd", "io_uring_setup",
    };

    void addRule (scmp_filter_ctx filter, uint32_t action, const char* name)
    {
        const int call = seccomp_syscall_resolve_name (name);
        // A call this architecture lacks needs no rule.
        if (call != __NR_SCMP_ERROR)
            seccomp_rule_add (filter, action, call, 0);
    }

    class Filter
    {
    public:
        Filter()
            : filter (seccomp_init (SCMP_ACT_ERRNO (ENOSYS)))
        {
        }
        ~Filter()
        {
            if (filter != nullptr)
                seccomp_release (filter);
        }
        Filter (const Filter&) = delete;
        Filter& operator= (const Filter&) = delete;

        scmp_filter_ctx get() const { return filter; }

    private:
        scmp_filter_ctx filter;
    };

    // A condition on argument `index` (for SCMP_CMP_MASKED_EQ: the mask, then
    // the value), every field given: libseccomp's own macros leave one out.
    scmp_arg_cmp argument (unsigned index, scmp_compare compare, scmp_datum_t first, scmp_datum_t second = 0)
    {
        return { index, compare, first, second };
    }

    // The calls allowed only with some arguments.
    int addConditionalRules (scmp_filter_ctx filter)
    {
        const auto self = static_cast<scmp_datum_t> (getpid());
        int result = 0;
        // Threads, not processes. clone3 hides its flags in memory, which a filter
        // cannot read: the C library falls back to clone where it is not implemented.
#ifdef PDFTOPNG_SANITIZED
        result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, SCMP_SYS (clone), 0);
#else
        result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, SCMP_SYS (clone), 1,
                                    argument (0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
        result |= seccomp_rule_add (filter, SCMP_ACT_ERRNO (EPERM), SCMP_SYS (clone), 1,
                                    argument (0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
#endif
        // Signals to this process only (a stop's clean-up ends it by its own signal).
        for (const int call : { SCMP_SYS (kill), SCMP_SYS (tgkill) })
        {
            result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, call, 1, argument (0, SCMP_CMP_EQ, self));
            result |= seccomp_rule_add (filter, SCMP_ACT_ERRNO (EPERM), call, 1, argument (0, SCMP_CMP_NE, self));
        }
        // Whether standard output is a terminal, and nothing else a terminal
        // could be asked (TIOCSTI would type into it).
        result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, SCMP_SYS (ioctl), 1, argument (1, SCMP_CMP_EQ, TCGETS));
        result |= seccomp_rule_add (filter, SCMP_ACT_ERRNO (EPERM), SCMP_SYS (ioctl), 1, argument (1, SCMP_CMP_NE, TCGETS));
        // This process's own limits.
        result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, SCMP_SYS (prlimit64), 1, argument (0, SCMP_CMP_EQ, 0));
        result |= seccomp_rule_add (filter, SCMP_ACT_ERRNO (EPERM), SCMP_SYS (prlimit64), 1, argument (0, SCMP_CMP_NE, 0));
#ifndef PDFTOPNG_SANITIZED
        // Thread names, and the names the C library gives its memory.
        for (const int option : { PR_SET_NAME, PR_GET_NAME, PR_SET_VMA, PR_GET_DUMPABLE })
            result |= seccomp_rule_add (filter, SCMP_ACT_ALLOW, SCMP_SYS (prctl), 1,
                                        argument (0, SCMP_CMP_EQ, static_cast<scmp_datum_t> (option)));
#endif
        return result;
    }
} // namespace

namespace seccomp_filter
{
    bool install (std::string& failure)
    {
        const Filter filter;
        if (filter.get() == nullptr)
        {
            failure = "seccomp: no filter";
            return false;
        }
        // On every thread, those already running too.
        int result = seccomp_attr_set (filter.get(), SCMP_FLTATR_CTL_TSYNC, 1);
        for (const char* name : allowedCalls)
            addRule (filter.get(), SCMP_ACT_ALLOW, name);
        for (const char* name : refusedCalls)
            addRule (filter.get(), SCMP_ACT_ERRNO (EPERM), name);
        result |= addConditionalRules (filter.get());
        if (result == 0)
            result = seccomp_load (filter.get());
        if (result != 0)
        {
            failure = std::string ("seccomp: ") + std::strerror (-result);
            return false;
        }
        return true;
    }

    const char* coverage()
    {
        return "seccomp filter: no sockets, no programs started, no tracing or reading other processes, "
               "nothing that changes the system";
    }
} // namespace seccomp_filter
