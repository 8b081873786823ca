#pragma once

#include <mupdf/fitz.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What differs between the systems pdftopng runs on. Each system has its own
// implementation (platform_posix.cpp, platform_windows.cpp), and the build
// compiles the one for its target. Paths are UTF-8 everywhere.
namespace platform
{
    using ProcessId = unsigned long;

    ProcessId currentProcess();

    // Whether the process that wrote the file at `path`, whose id it carries
    // in its name, is gone. Ids are reused: a running process that started
    // after the file was last written (by more than the clocks' slack) is
    // not its writer.
    bool writerHasEnded (ProcessId writer, const std::string& path);
    constexpr int clockSlackSeconds = 2;

    // Whether a file named `name` (UTF-8, no folder) may be made in the folder:
    // the file system's limit counts bytes on Linux, UTF-16 units on Windows.
    bool nameFits (const std::string& folder, const std::string& name);

    // The memory the converter may plan on: half of what the machine has.
    std::uint64_t memoryBudget();

    // Reads the first `size` bytes of the file at `path` into `into`, in as
    // few system calls as the system allows. False if the file cannot be
    // opened or read, or holds fewer bytes.
    bool readFile (const std::string& path, unsigned char* into, std::size_t size);

    // Creates or empties a file for writing bytes as they are, not inherited
    // by programs the converter might start, and removable while it is open
    // (so that a stop can take it away). nullptr and errno on failure.
    std::FILE* createForWriting (const std::string& path);

    // Removes a file. Safe in a signal handler.
    void removeFile (const char* path);

    // Makes a polite stop (Ctrl-C, a console closed, a termination signal)
    // call cleanUp first, then end the program as that stop would have.
    // A hard stop (SIGKILL, TerminateProcess) cannot be seen.
    void runBeforeStopping (void (*cleanUp)());

    // Watches standard input on a thread of its own and stops the program as
    // a polite stop would once it ends: the program that started the
    // converter closed it, or ended itself.
    void stopWhenInputEnds();

    // Holds polite stops back while it lives, so that the renames it guards
    // are not cut short: a stop that comes meanwhile takes effect at its end.
    class StopsHeldBack
    {
    public:
        StopsHeldBack();
        ~StopsHeldBack();
        StopsHeldBack (const StopsHeldBack&) = delete;
        StopsHeldBack& operator= (const StopsHeldBack&) = delete;
    };

    // MuPDF's locks, process-wide and as cheap as the system makes them:
    // MuPDF takes its allocation lock around every malloc and free.
    fz_locks_context* mupdfLocks();
} // namespace platform

// The program itself, which the system's entry point calls with the
// command line in UTF-8.
int pdftopngMain (int argc, char** argv);
