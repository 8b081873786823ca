#include "platform.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <memory>
#include <thread>

namespace
{
    // Paths as Windows' wide calls take them, converted by MuPDF.
    struct FreeWithFree
    {
        void operator() (wchar_t* text) const { std::free (text); }
    };
    using WidePath = std::unique_ptr<wchar_t, FreeWithFree>;

    WidePath widePath (const std::string& path)
    {
        return WidePath (fz_wchar_from_utf8 (path.c_str()));
    }

    // The C library's error number for what CreateFileW reported, so that
    // the message says the same as on other systems.
    int errnoFor (DWORD error)
    {
        switch (error)
        {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
                return ENOENT;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_WRITE_PROTECT:
                return EACCES;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return ENOSPC;
            case ERROR_NOT_ENOUGH_MEMORY:
            case ERROR_OUTOFMEMORY:
                return ENOMEM;
            default:
                return EIO;
        }
    }

    ULONGLONG ticksOf (FILETIME time)
    {
        return (static_cast<ULONGLONG> (time.dwHighDateTime) << 32) | time.dwLowDateTime;
    }

    std::atomic<void (*)()> cleanUpBeforeStopping { nullptr };

    // Held by StopsHeldBack; the stop waits for it.
    SRWLOCK stopsHeldBack = SRWLOCK_INIT;

    // Runs on a thread of its own that Windows starts for the event.
    BOOL WINAPI cleanUpAndStop (DWORD)
    {
        AcquireSRWLockExclusive (&stopsHeldBack);
        if (auto cleanUp = cleanUpBeforeStopping.load())
            cleanUp();
        // The status of a program that Ctrl-C stopped, for every such event:
        // the C runtime's default (3) would read as "password required".
        ExitProcess (static_cast<UINT> (STATUS_CONTROL_C_EXIT));
    }

    // Slim reader/writer locks, taken exclusively: they stay in user space
    // when free, where contended mutexes of the pthread layer go through the
    // kernel (under Wine, through the wineserver) and serialise the workers.
    std::array<SRWLOCK, FZ_LOCK_MAX> locks; // zero is SRWLOCK_INIT

    void lock (void*, int lockNumber)
    {
        AcquireSRWLockExclusive (&locks[static_cast<size_t> (lockNumber)]);
    }

    void unlock (void*, int lockNumber)
    {
        ReleaseSRWLockExclusive (&locks[static_cast<size_t> (lockNumber)]);
    }

    fz_locks_context lockFunctions { nullptr, lock, unlock };
} // namespace

namespace platform
{
    std::uint64_t memoryBudget()
    {
        MEMORYSTATUSEX status {};
        status.dwLength = sizeof status;
        if (! GlobalMemoryStatusEx (&status))
            return std::numeric_limits<std::uint64_t>::max(); // unknown: the cores decide
        return status.ullTotalPhys / 2;
    }

    bool readFile (const std::string& path, unsigned char* into, std::size_t size)
    {
        const WidePath wide = widePath (path);
        if (! wide)
            return false;
        // Shared as the C library's fopen shares a file it reads.
        HANDLE handle = CreateFileW (wide.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        std::size_t done = 0;
        while (done < size)
        {
            // ReadFile counts in DWORDs: large files take several calls.
            constexpr std::size_t largestRead = 1u << 30;
            DWORD got = 0;
            if (! ReadFile (handle, into + done, static_cast<DWORD> (std::min (size - done, largestRead)), &got,
                            nullptr)
                || got == 0)
                break;
            done += got;
        }
        CloseHandle (handle);
        return done == size;
    }

    bool nameFits (const std::string&, const std::string& name)
    {
        constexpr size_t longestName = 255; // in UTF-16 units, on NTFS, exFAT and FAT alike
        const WidePath wide = widePath (name);
        return wide && std::wcslen (wide.get()) <= longestName;
    }

    ProcessId currentProcess()
    {
        return GetCurrentProcessId();
    }

    bool writerHasEnded (ProcessId writer, const std::string& path)
    {
        HANDLE process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (writer));
        if (process == nullptr)
            return GetLastError() == ERROR_INVALID_PARAMETER; // no such process (else: not ours to ask)
        DWORD exitCode = 0;
        bool ended = GetExitCodeProcess (process, &exitCode) && exitCode != STILL_ACTIVE;
        FILETIME started, exited, kernelTime, userTime;
        WIN32_FILE_ATTRIBUTE_DATA file;
        const WidePath wide = widePath (path);
        if (! ended && wide && GetProcessTimes (process, &started, &exited, &kernelTime, &userTime)
            && GetFileAttributesExW (wide.get(), GetFileExInfoStandard, &file))
        {
            constexpr ULONGLONG ticksPerSecond = 10'000'000; // FILETIME counts 100 ns
            ended = ticksOf (started) > ticksOf (file.ftLastWriteTime) + clockSlackSeconds * ticksPerSecond;
        }
        CloseHandle (process);
        return ended;
    }

    std::FILE* createForWriting (const std::string& path)
    {
        const WidePath wide = widePath (path);
        if (! wide)
        {
            errno = ENOMEM;
            return nullptr;
        }
        // Shared for deleting, so a stop can remove the file while a worker
        // writes it; handles are not inherited unless asked for.
        HANDLE handle = CreateFileW (wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            errno = errnoFor (GetLastError());
            return nullptr;
        }
        // Binary: in text mode every 0x0A byte written would become 0D 0A.
        const int fd = _open_osfhandle (reinterpret_cast<intptr_t> (handle), _O_WRONLY | _O_BINARY);
        if (fd < 0)
        {
            CloseHandle (handle);
            return nullptr;
        }
        std::FILE* file = _fdopen (fd, "wb");
        if (file == nullptr)
        {
            const int error = errno;
            _close (fd);
            errno = error;
        }
        return file;
    }

    void removeFile (const char* path)
    {
        fz_remove_utf8 (path);
    }

    void runBeforeStopping (void (*cleanUp)())
    {
        cleanUpBeforeStopping.store (cleanUp);
        // Ctrl-C, Ctrl-Break, the console closed, log-off and shut-down.
        SetConsoleCtrlHandler (cleanUpAndStop, TRUE);
    }

    void stopWhenInputEnds()
    {
        std::thread (
            []
            {
                const HANDLE input = GetStdHandle (STD_INPUT_HANDLE);
                char buffer[256];
                DWORD count = 0;
                while (ReadFile (input, buffer, sizeof buffer, &count, nullptr) && count > 0)
                {
                }
                cleanUpAndStop (CTRL_CLOSE_EVENT);
            })
            .detach();
    }

    StopsHeldBack::StopsHeldBack()
    {
        AcquireSRWLockExclusive (&stopsHeldBack);
    }

    StopsHeldBack::~StopsHeldBack()
    {
        ReleaseSRWLockExclusive (&stopsHeldBack);
    }

    fz_locks_context* mupdfLocks()
    {
        return &lockFunctions;
    }
} // namespace platform

// Windows hands narrow arguments over in the ANSI code page, which cannot
// spell every file name: take the wide ones and pass them on as UTF-8.
extern "C" int wmain (int argc, wchar_t** wideArgv)
{
    return pdftopngMain (argc, fz_argv_from_wargv (argc, wideArgv));
}
