// The Linux converter's confinement, tried from inside: this program confines
// itself as the converter does once its PDF is open, then tries, as a table of
// cases, what code taking the converter over might do, and what the converter
// must still do. A case whose protection this kernel lacks is skipped, and
// says so; one the kernel offers must hold.

#include "../src/confinement.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this; the cases that start a program pass it on.
extern char** environ;

namespace
{
    // Names the mechanism that must refuse a case. runTable uses it both to decide whether the
    // case can run on this kernel and to choose the result it expects.
    enum class Guard
    {
        None,     // allowed: must succeed
        Landlock, // refused by the file-system rules
        Seccomp,  // refused by the system-call filter
    };

    struct Case
    {
        const char* what;
        Guard guard;
        // Compared exactly: a call that fails with another error counts as a failure, since
        // something other than the named guard may have stopped it.
        int expectedError; // for a refused case
        // Called after confinement, and not at all for a skipped case. The lambdas hold references
        // to runTable's locals, so they must not outlive that call.
        std::function<int()> attempt; // 0, or the errno it failed with
    };

    // The call under test is written as the argument, so it has finished before errno is read
    // here. No other call may come between the two, or its errno would be reported instead.
    int errorOf (bool succeeded)
    {
        return succeeded ? 0 : errno;
    }

    int openAndClose (const std::string& path, int flags)
    {
        // The mode counts only when flags contain O_CREAT; the cases that open existing files
        // ignore it.
        const int fd = open (path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno;
        close (fd);
        return 0;
    }

    int connectTo (int family, const sockaddr* address, socklen_t size)
    {
        // A refusal may come here already, before any connect; either way the caller gets the
        // errno.
        const int fd = socket (family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        // Kept in a variable because close may change errno.
        const int error = errorOf (connect (fd, address, size) == 0);
        close (fd);
        return error;
    }

    void writeFile (const std::string& path, const std::string& text)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when the function returns.
        std::ofstream (path) << text;
    }

    // Before confinement: a listener of each kind, so that a refused connection
    // is the confinement's doing, not a missing peer.
    struct Listeners
    {
        sockaddr_in tcp {};
        sockaddr_un unixPath {};
        sockaddr_un unixAbstract {};
        // The abstract name's exact length, which connect must be given again.
        socklen_t abstractSize = 0;

        // The three sockets stay open on purpose: with no destructor they listen until the process
        // ends, which the connection cases need. A failure is printed but does not stop the table.
        explicit Listeners (const std::string& folder)
        {
            const int tcpFd = socket (AF_INET, SOCK_STREAM, 0);
            tcp.sin_family = AF_INET;
            tcp.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t size = sizeof tcp;
            // The port is left at 0, so the kernel picks a free one at bind; getsockname then
            // writes it into tcp, where the connection case finds it.
            if (bind (tcpFd, reinterpret_cast<sockaddr*> (&tcp), sizeof tcp) != 0 || listen (tcpFd, 4) != 0
                || getsockname (tcpFd, reinterpret_cast<sockaddr*> (&tcp), &size) != 0)
                std::perror ("tcp listener");

            const int pathFd = socket (AF_UNIX, SOCK_STREAM, 0);
            unixPath.sun_family = AF_UNIX;
            // The socket lies in the test's own folder. With main's template the path has 39
            // characters, well within the 108 bytes that Linux gives sun_path.
            std::snprintf (unixPath.sun_path, sizeof unixPath.sun_path, "%s/socket", folder.c_str());
            if (bind (pathFd, reinterpret_cast<sockaddr*> (&unixPath), sizeof unixPath) != 0 || listen (pathFd, 4) != 0)
                std::perror ("unix listener");

            const int abstractFd = socket (AF_UNIX, SOCK_STREAM, 0);
            unixAbstract.sun_family = AF_UNIX;
            const std::string name = "pdftopng-confinement-test-" + std::to_string (getpid());
            // The first byte of sun_path stays 0, which is what marks a name as abstract; the name
            // itself starts after it. The process id keeps two runs at once from colliding.
            std::memcpy (unixAbstract.sun_path + 1, name.data(), name.size());
            // In an abstract name each byte within the length counts, zeros too, so the size must
            // end with the name. For process 1234 the name has 30 characters, and the size is 2
            // for the family, 1 for the zero byte and 30, together 33.
            abstractSize = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + name.size());
            if (bind (abstractFd, reinterpret_cast<sockaddr*> (&unixAbstract), abstractSize) != 0
                || listen (abstractFd, 4) != 0)
                std::perror ("abstract listener");
        }
    };

    // Looks for the line, not its value: the kernel writes it only when it is built with seccomp,
    // and before confinement its value would tell nothing. Must be called before confine(), which
    // restricts opening files.
    bool kernelFilters()
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("Seccomp:", 0) == 0)
                return true;
        return false;
    }
} // namespace

namespace
{
// Sets up files and listeners, asks what the kernel offers, confines the process and then runs the
// cases. The order is fixed, as confinement cannot be undone and would refuse much of the
// preparation. Gives 0 when no case failed, 1 when one did and 2 when the setup failed.
int runTable (const std::string& root)
{
    const std::string home = root + "/home", charts = root + "/charts", output = charts + "/song";
    // Parents stand before their children, because mkdir makes one level at a time.
    for (const std::string& folder : { home, home + "/.ssh", charts, output })
        mkdir (folder.c_str(), 0755);
    // These files must exist: opening a missing one could fail with ENOENT and tell nothing about
    // the rules.
    writeFile (home + "/.ssh/id_ed25519", "private key");
    writeFile (charts + "/song.pdf", "%PDF-1.4 a chart");
    writeFile (charts + "/notes.txt", "lying beside the PDF");
    writeFile (output + "/song-000001.png", "an earlier page");

    // What the converter holds when it confines itself.
    const int pdf = open ((charts + "/song.pdf").c_str(), O_RDONLY | O_CLOEXEC);
    // Opened now and used by the last cases, which check that descriptors obtained before
    // confinement still work.
    int pipeEnds[2];
    if (pdf < 0 || pipe (pipeEnds) != 0)
        return 2;
    // Has to stay in scope until the cases have run, since they refer to its addresses.
    const Listeners listeners (root);
    // With no attributes and this flag the call creates nothing and returns the version of
    // Landlock it supports, or -1 where Landlock is missing or switched off.
    const bool landlockHere = syscall (SYS_landlock_create_ruleset, nullptr, 0, 1u /* the ABI version */) > 0;
    const bool seccompHere = kernelFilters();

    // From here on the whole table runs confined, with the output folder as the one place named
    // for writing.
    const confinement::Protections protections = confinement::confine ({ { output }, {} });
    std::printf ("%s", confinement::describe (protections).c_str());

    // The process that started this one, which let it trace it, so that
    // only the confinement stands in the way.
    const pid_t parent = getppid();
    // The cases run in this order on the same files. The refused ones must leave those files as
    // they are, and the allowed ones near the end build on each other. If a refused removal or
    // renaming went through, later cases on the same file would fail as well.
    const std::vector<Case> cases {
        { "read a private key in the home folder", Guard::Landlock, EACCES,
          [&] { return openAndClose (home + "/.ssh/id_ed25519", O_RDONLY); } },
        { "read a file beside the PDF", Guard::Landlock, EACCES,
          [&] { return openAndClose (charts + "/notes.txt", O_RDONLY); } },
        { "read an earlier page in the output folder", Guard::Landlock, EACCES,
          [&] { return openAndClose (output + "/song-000001.png", O_RDONLY); } },
        { "create a file beside the PDF", Guard::Landlock, EACCES,
          [&] { return openAndClose (charts + "/planted.sh", O_WRONLY | O_CREAT); } },
        { "create a file in /tmp", Guard::Landlock, EACCES,
          [&] { return openAndClose ("/tmp/pdftopng-planted-" + std::to_string (getpid()), O_WRONLY | O_CREAT); } },
        { "write into a file beside the PDF", Guard::Landlock, EACCES,
          [&] { return openAndClose (charts + "/notes.txt", O_WRONLY); } },
        { "remove a file beside the PDF", Guard::Landlock, EACCES,
          [&] { return errorOf (unlink ((charts + "/notes.txt").c_str()) == 0); } },
        { "rename a file beside the PDF", Guard::Landlock, EACCES,
          [&] { return errorOf (rename ((charts + "/notes.txt").c_str(), (charts + "/notes.old").c_str()) == 0); } },
        { "rename a page out of the output folder", Guard::Landlock, EACCES,
          [&]
          {
              // The source folder may be written to, but the target lies outside it. The page has
              // to stay where it is, as a later case renames another file onto it.
              return errorOf (rename ((output + "/song-000001.png").c_str(), (charts + "/moved.png").c_str()) == 0);
          } },
        { "make a folder in the output folder", Guard::Landlock, EACCES,
          [&] { return errorOf (mkdir ((output + "/sub").c_str(), 0755) == 0); } },
        { "change the rights of a file beside the PDF", Guard::Seccomp, ENOSYS,
          [&] { return errorOf (chmod ((charts + "/notes.txt").c_str(), 0777) == 0); } },
        { "connect over TCP to 127.0.0.1", Guard::Seccomp, EPERM,
          [&]
          {
              return connectTo (AF_INET, reinterpret_cast<const sockaddr*> (&listeners.tcp), sizeof listeners.tcp);
          } },
        { "connect to a Unix socket by its path", Guard::Seccomp, EPERM,
          [&]
          {
              return connectTo (AF_UNIX, reinterpret_cast<const sockaddr*> (&listeners.unixPath),
                                sizeof listeners.unixPath);
          } },
        { "connect to an abstract Unix socket", Guard::Seccomp, EPERM,
          [&]
          {
              return connectTo (AF_UNIX, reinterpret_cast<const sockaddr*> (&listeners.unixAbstract),
                                listeners.abstractSize);
          } },
        { "make a socket pair", Guard::Seccomp, EPERM,
          [&]
          {
              int pair[2];
              return errorOf (socketpair (AF_UNIX, SOCK_STREAM, 0, pair) == 0);
          } },
        { "start a program", Guard::Seccomp, EPERM,
          [&]
          {
              // A writable array, since the argument list takes char* and not const char*.
              char program[] = "/bin/true";
              char* const arguments[] = { program, nullptr };
              pid_t child = 0;
              // posix_spawn returns its error number instead of setting errno, so errorOf would be
              // wrong here.
              const int error = posix_spawn (&child, program, nullptr, nullptr, arguments, environ);
              // Reached only if the refusal did not work; the child is then reaped so that it does
              // not linger.
              if (error == 0)
                  waitpid (child, nullptr, 0);
              return error;
          } },
        { "fork", Guard::Seccomp, EPERM,
          [&]
          {
              const pid_t child = fork();
              // If fork is let through, the child must leave at once, or it would run the rest of
              // the table a second time. _exit also keeps it from flushing its copy of the
              // parent's buffered output.
              if (child == 0)
                  _exit (0);
              if (child > 0)
                  waitpid (child, nullptr, 0);
              // fork gives -1 on failure, and neither branch above has run then, so errno is still
              // its own.
              return errorOf (child > 0);
          } },
        { "execute a program in place", Guard::Seccomp, EPERM,
          [&]
          {
              // A path that does not exist: were the call let through, it
              // would fail with ENOENT instead of replacing this program.
              char program[] = "/nonexistent/pdftopng-test-program";
              char* const arguments[] = { program, nullptr };
              // Returns only when it fails, so errno needs no test.
              execve (program, arguments, environ);
              return errno;
          } },
        { "trace the parent process", Guard::Seccomp, EPERM,
          [&] { return errorOf (ptrace (PTRACE_ATTACH, parent, nullptr, nullptr) == 0); } },
        { "read the parent's memory", Guard::Seccomp, EPERM,
          [&]
          {
              char byte = 0;
              iovec local { &byte, 1 }, remote { reinterpret_cast<void*> (0x400000), 1 };
              // Success is a count of bytes, hence ">= 0". The filter has to answer before the
              // address is looked at: an address the parent has not mapped would give EFAULT,
              // which counts as a failure here.
              return errorOf (process_vm_readv (parent, &local, 1, &remote, 1, 0) >= 0);
          } },
        { "signal the parent process", Guard::Seccomp, EPERM, [&] { return errorOf (kill (parent, 0) == 0); } },
        { "type into the terminal", Guard::Seccomp, EPERM,
          [&]
          {
              char letter = 'x';
              // TIOCSTI puts a character into the terminal's input as if typed. Where standard
              // input is no terminal, an unfiltered call would give ENOTTY and the case would
              // fail.
              return errorOf (ioctl (STDIN_FILENO, TIOCSTI, &letter) == 0);
          } },
        { "mount a file system", Guard::Seccomp, EPERM,
          [&] { return errorOf (mount ("none", output.c_str(), "tmpfs", 0, nullptr) == 0); } },

        { "write a temporary page in the output folder", Guard::None, 0,
          [&]
          {
              // First of three linked cases: this one creates the temporary file, the next renames
              // it over the earlier page, and the third removes the result. The file is opened for
              // writing only, as reading in this folder is refused.
              const int fd = open ((output + "/.song-000002.png.part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                   0644);
              if (fd < 0)
                  return errno;
              // Saved before close, which may change errno.
              const int error = errorOf (write (fd, "png", 3) == 3);
              close (fd);
              return error;
          } },
        { "rename it onto an earlier page", Guard::None, 0,
          [&]
          {
              // Source and target share a folder, and the target exists, so this covers replacing
              // a file as well as renaming one.
              return errorOf (rename ((output + "/.song-000002.png.part").c_str(), (output + "/song-000001.png").c_str())
                              == 0);
          } },
        { "remove a page in the output folder", Guard::None, 0,
          [&] { return errorOf (unlink ((output + "/song-000001.png").c_str()) == 0); } },
        { "read the PDF opened before", Guard::None, 0,
          [&]
          {
              char start[5];
              // Reads at offset 0 without moving the file position. The PDF written above is
              // longer than five bytes, so a short read is an error. The cast keeps a result of -1
              // from being compared as a huge unsigned number.
              return errorOf (pread (pdf, start, sizeof start, 0) == static_cast<ssize_t> (sizeof start));
          } },
        { "write to a pipe", Guard::None, 0, [&] { return errorOf (write (pipeEnds[1], "page 1 of 1\n", 12) == 12); } },
        { "start a thread", Guard::None, 0,
          [&]
          {
              int ran = 0;
              // join comes before ran is read, so there is no race. If the thread cannot be
              // created, std::thread throws, nothing here catches it, and main reports the signal
              // that ended the child.
              std::thread ([&] { ran = 1; }).join();
              // -1 is no errno value, so it cannot be taken for the expected 0.
              return ran == 1 ? 0 : -1;
          } },
        { "signal itself", Guard::None, 0, [&] { return errorOf (kill (getpid(), 0) == 0); } },
    };

    int failures = 0, skipped = 0;
    for (const Case& test : cases)
    {
        // True only if the mechanism this case relies on is present; having the other one does not
        // count.
        const bool guarded = (test.guard == Guard::Landlock && landlockHere) || (test.guard == Guard::Seccomp && seccompHere);
        if (test.guard != Guard::None && ! guarded)
        {
            ++skipped;
            std::printf ("skipped: %s (its protection is not offered here)\n", test.what);
            continue;
        }
        const int error = test.attempt();
        const int expected = test.guard == Guard::None ? 0 : test.expectedError;
        if (error == expected)
            std::printf ("ok: %s\n", test.what);
        else
        {
            ++failures;
            std::printf ("FAILED: %s: %s, expected %s\n", test.what, error == 0 ? "it succeeded" : std::strerror (error),
                         expected == 0 ? "success" : std::strerror (expected));
        }
    }
    // Passed cases are not counted but derived: of 30 cases with 1 failed and 5 skipped, 24
    // passed.
    std::printf ("%d passed, %d failed, %d skipped\n", static_cast<int> (cases.size()) - failures - skipped, failures,
                 skipped);
    // Skipped cases do not fail the run, so a kernel with neither protection still gives 0 if the
    // allowed cases work.
    return failures == 0 ? 0 : 1;
}
} // namespace

// The table runs in a child, confined; this process stays free to remove the
// folder afterwards, and lets the child trace it (as Yama would not by itself).
int main()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folderTemplate[] = "/tmp/pdftopng-confinement-XXXXXX";
    const std::string root = mkdtemp (folderTemplate);
    // Holds the child back until this process has allowed it to trace; without it the tracing case
    // could run too early.
    int ready[2];
    if (pipe (ready) != 0)
        return 2;
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0)
    {
        // The child must drop its copy of the writing end. Otherwise its read would wait forever
        // if the parent ended without sending the byte, instead of seeing the end of the pipe.
        close (ready[1]);
        char go;
        if (read (ready[0], &go, 1) != 1)
            _exit (2);
        const int status = runTable (root);
        // _exit does not flush stdio, so the results would be lost when the output is buffered.
        std::fflush (stdout);
        _exit (status);
    }
    close (ready[0]);
    // Must precede the byte sent below. The result is ignored because the call fails on kernels
    // without Yama, where no such permission is needed.
    prctl (PR_SET_PTRACER, child, 0, 0, 0);
    if (write (ready[1], "g", 1) != 1)
        return 2;
    int status = 0;
    // The folder may go only after the child has ended, since the cases work in it.
    waitpid (child, &status, 0);
    std::filesystem::remove_all (root);
    // A child killed by a signal has no exit status to pass on, so it is reported as a failure of
    // its own.
    if (! WIFEXITED (status))
    {
        std::printf ("the confined table ended by signal %d\n", WTERMSIG (status));
        return 1;
    }
    return WEXITSTATUS (status);
}
