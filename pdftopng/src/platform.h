#pragma once

#include <mupdf/fitz.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What differs between the systems pdftopng runs on. Each system has its own
// implementation (platform_posix.cpp, platform_windows.cpp), and the build
// compiles the one for its target. Paths are UTF-8 everywhere; on Windows
// every file call takes them in their extended-length form (windows_paths.h),
// so that no path is too long for it.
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

    // Whether the process `writer` is gone. Unlike writerHasEnded, a running
    // process with that id always counts as the writer.
    bool processHasEnded (ProcessId writer);

    // Whether a file named `name` (UTF-8, no folder) may be made in the folder:
    // the file system's limit counts bytes on Linux, UTF-16 units on Windows.
    bool nameFits (const std::string& folder, const std::string& name);

    // The memory the converter may plan on: half of what the machine has, or
    // of what a limit the process runs under lets it have, if that is less.
    // MuPDF's allocations and the workers' page buffers are held to it.
    std::uint64_t memoryBudget();

    // The size of the regular file at `path` in bytes; nothing for a folder,
    // a device or a pipe, or where the system cannot tell.
    std::optional<std::uint64_t> fileSize (const std::string& path);

    // `path` (UTF-8) as the C library's fopen, and so MuPDF's own file
    // stream, should be given it: on Windows in the extended-length form, so
    // that a PDF in a deep folder opens; elsewhere as it is.
    std::string openablePath (const std::string& path);

    // Reads the first `size` bytes of the file at `path` into `into`, in as
    // few system calls as the system allows. False if the file cannot be
    // opened or read, or holds fewer bytes.
    bool readFile (const std::string& path, unsigned char* into, std::size_t size);

    // Creates or empties a temporary file for writing bytes as they are: hidden
    // (on Windows; elsewhere its name hides it), not inherited by programs the
    // converter might start, and removable while it is open (so that a stop can
    // take it away). It holds stops back while it creates the file (see
    // StopsHeldBack), so a file is either made before a stop's clean-up, which
    // then removes it, or not at all. nullptr and errno on failure.
    std::FILE* createTemporaryFile (const std::string& path);

    // Hides a file or shows it again where hiding is an attribute (Windows);
    // elsewhere a leading dot in the name hides it, and this does nothing.
    void setHidden (const std::string& path, bool hidden);

    enum class Entry
    {
        Missing,
        File,
        Folder,
    };

    // What is at `path`; Missing also where the system cannot tell.
    Entry entryAt (const std::string& path);

    // The names of the entries of a folder (none where it cannot be read).
    std::vector<std::string> namesIn (const std::string& folder);

    // Why a rename failed: errno's value (0: it did not fail), and whether
    // another program holding one of the files open is the cause, which the
    // caller may wait out (a viewer, a virus scanner, a cloud client).
    struct RenameError
    {
        int error = 0;
        bool inUse = false;

        explicit operator bool() const { return error != 0; }
    };

    // Gives the file at `from` the name `to`, replacing a file of that name.
    RenameError renameReplacing (const std::string& from, const std::string& to);

    // Gives the file at `from` the name `to` only if no entry has that name
    // (checked and renamed in one step where the file system can).
    RenameError renameIfFree (const std::string& from, const std::string& to);

    // Removes a file. Safe in a signal handler.
    void removeFile (const char* path);

    // Makes a polite stop (Ctrl-C, a console closed, a termination signal)
    // call cleanUp first, then end the program as that stop would have.
    // A hard stop (SIGKILL, TerminateProcess) cannot be seen.
    void runBeforeStopping (void (*cleanUp)());

    // Watches standard input on a thread of its own and stops the program as
    // a polite stop would once it ends: the program that started the
    // converter closed it, or ended itself (or gave it an input that was
    // at its end from the start). Prints `why` (a line, or nothing when
    // null) on stderr first, since the stop itself says nothing.
    void stopWhenInputEnds (const char* why);

    // Holds polite stops back while it lives, so that what it guards (the
    // creation of a temporary file, the final renames) is not cut short: a
    // stop that comes meanwhile waits until every such guard has ended, and
    // once a stop's clean-up has begun no new guard begins (its thread waits
    // for the process to end). Not to be nested in one thread.
    class StopsHeldBack
    {
    public:
        StopsHeldBack();
        ~StopsHeldBack();
        StopsHeldBack (const StopsHeldBack&) = delete;
        StopsHeldBack& operator= (const StopsHeldBack&) = delete;
    };

    // A thread with a stack of the size asked for, on every system alike (their
    // defaults differ: on Windows the executable's, on Linux the shell's
    // limit), joined when it goes. Throws std::system_error where the system refuses it.
    class Thread
    {
    public:
        Thread (std::function<void()> run, std::size_t stackBytes);
        ~Thread();
        Thread (const Thread&) = delete;
        Thread& operator= (const Thread&) = delete;

        struct Native;

    private:
        std::unique_ptr<Native> native;
    };

    // MuPDF's locks, process-wide and as cheap as the system makes them:
    // MuPDF takes its allocation lock around every malloc and free.
    fz_locks_context* mupdfLocks();
} // namespace platform

// The program itself, which the system's entry point calls with the
// command line in UTF-8.
int pdftopngMain (int argc, char** argv);
