#include "platform.h"

#include "windows_paths.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <memory>
#include <process.h>
#include <system_error>
#include <thread>

namespace
{
    // Text as Windows' wide calls take it, converted by MuPDF.
    struct FreeWithFree
    {
        void operator() (wchar_t* text) const { std::free (text); }
    };
    using WideText = std::unique_ptr<wchar_t, FreeWithFree>;

    WideText wideText (const std::string& text)
    {
        return WideText (fz_wchar_from_utf8 (text.c_str()));
    }

    std::string utf8Text (const wchar_t* text)
    {
        const int size = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        if (size <= 1)
            return {};
        std::string result (static_cast<size_t> (size - 1), '\0');
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
        return result;
    }

    const std::string& currentFolder()
    {
        // The converter never changes it.
        static const std::string folder = []
        {
            const DWORD size = GetCurrentDirectoryW (0, nullptr);
            std::wstring wide (size, L'\0');
            const DWORD length = GetCurrentDirectoryW (size, wide.data());
            wide.resize (length < size ? length : 0);
            return utf8Text (wide.c_str());
        }();
        return folder;
    }

    // A path as every file call here takes it: wide, in the extended-length
    // form, so that its length is no limit.
    WideText widePath (const std::string& path)
    {
        return wideText (platform::openablePath (path));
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
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return EEXIST;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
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

    // Whether the file could not be opened for deleting because another
    // program holds it open without letting others delete it.
    bool refusedForDeleting (const wchar_t* path)
    {
        HANDLE handle = CreateFileW (path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            CloseHandle (handle);
            return false;
        }
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }

    platform::RenameError renameError (DWORD error, const wchar_t* from, const wchar_t* to)
    {
        // Windows says "access denied" too where the file it would replace
        // is held open so: asking for each file alone tells the two apart.
        const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                           || (error == ERROR_ACCESS_DENIED && (refusedForDeleting (from) || refusedForDeleting (to)));
        return { errnoFor (error), inUse };
    }

    platform::RenameError moveFile (const std::string& from, const std::string& to, DWORD flags)
    {
        const WideText wideFrom = widePath (from);
        const WideText wideTo = widePath (to);
        if (! wideFrom || ! wideTo)
            return { ENOMEM, false };
        if (MoveFileExW (wideFrom.get(), wideTo.get(), flags))
            return {};
        return renameError (GetLastError(), wideFrom.get(), wideTo.get());
    }

    std::atomic<void (*)()> cleanUpBeforeStopping { nullptr };

    // Taken shared by StopsHeldBack and for good by the stop, which so waits
    // for every section that holds it back, and keeps new ones from starting.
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

    std::optional<std::uint64_t> fileSize (const std::string& path)
    {
        const WideText wide = widePath (path);
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (! wide || ! GetFileAttributesExW (wide.get(), GetFileExInfoStandard, &attributes)
            || (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            return std::nullopt;
        return (static_cast<std::uint64_t> (attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    }

    std::string openablePath (const std::string& path)
    {
        return windows_paths::extended (path, currentFolder());
    }

    bool readFile (const std::string& path, unsigned char* into, std::size_t size)
    {
        const WideText wide = widePath (path);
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
        const WideText wide = wideText (name);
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
        const WideText wide = widePath (path);
        if (! ended && wide && GetProcessTimes (process, &started, &exited, &kernelTime, &userTime)
            && GetFileAttributesExW (wide.get(), GetFileExInfoStandard, &file))
        {
            constexpr ULONGLONG ticksPerSecond = 10'000'000; // FILETIME counts 100 ns
            ended = ticksOf (started) > ticksOf (file.ftLastWriteTime) + clockSlackSeconds * ticksPerSecond;
        }
        CloseHandle (process);
        return ended;
    }

    bool processHasEnded (ProcessId writer)
    {
        HANDLE process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (writer));
        if (process == nullptr)
            return GetLastError() == ERROR_INVALID_PARAMETER;
        DWORD exitCode = 0;
        const bool ended = GetExitCodeProcess (process, &exitCode) && exitCode != STILL_ACTIVE;
        CloseHandle (process);
        return ended;
    }

    std::FILE* createTemporaryFile (const std::string& path)
    {
        const WideText wide = widePath (path);
        if (! wide)
        {
            errno = ENOMEM;
            return nullptr;
        }
        // Hidden from the start, as Explorer shows a leading dot; shared for
        // deleting, so a stop can remove the file while a worker writes it;
        // handles are not inherited unless asked for.
        HANDLE handle = INVALID_HANDLE_VALUE;
        {
            const StopsHeldBack stopsHeldBack;
            handle = CreateFileW (wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        }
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

    void setHidden (const std::string& path, bool hidden)
    {
        const WideText wide = widePath (path);
        const DWORD attributes = wide ? GetFileAttributesW (wide.get()) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;
        const DWORD changed =
            hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN) : (attributes & ~DWORD (FILE_ATTRIBUTE_HIDDEN));
        if (changed != attributes)
            SetFileAttributesW (wide.get(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed);
    }

    Entry entryAt (const std::string& path)
    {
        const WideText wide = widePath (path);
        const DWORD attributes = wide ? GetFileAttributesW (wide.get()) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Entry::Missing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::Folder : Entry::File;
    }

    std::vector<std::string> namesIn (const std::string& folder)
    {
        std::vector<std::string> names;
        const WideText wide = widePath ((folder.empty() ? std::string (".") : folder));
        if (! wide)
            return names;
        const std::wstring pattern =
            std::wstring (wide.get()) + (wide.get()[std::wcslen (wide.get()) - 1] == L'\\' ? L"*" : L"\\*");
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileExW (pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            if (std::wcscmp (entry.cFileName, L".") != 0 && std::wcscmp (entry.cFileName, L"..") != 0)
                names.push_back (utf8Text (entry.cFileName));
        } while (FindNextFileW (search, &entry));
        FindClose (search);
        return names;
    }

    RenameError renameReplacing (const std::string& from, const std::string& to)
    {
        return moveFile (from, to, MOVEFILE_REPLACE_EXISTING);
    }

    RenameError renameIfFree (const std::string& from, const std::string& to)
    {
        return moveFile (from, to, 0);
    }

    void removeFile (const char* path)
    {
        if (const WideText wide = widePath (path))
            DeleteFileW (wide.get());
    }

    void runBeforeStopping (void (*cleanUp)())
    {
        cleanUpBeforeStopping.store (cleanUp);
        // Ctrl-C, Ctrl-Break, the console closed, log-off and shut-down.
        SetConsoleCtrlHandler (cleanUpAndStop, TRUE);
    }

    void stopWhenInputEnds (const char* why)
    {
        std::thread (
            [why]
            {
                const HANDLE input = GetStdHandle (STD_INPUT_HANDLE);
                char buffer[256];
                DWORD count = 0;
                while (ReadFile (input, buffer, sizeof buffer, &count, nullptr) && count > 0)
                {
                }
                if (why != nullptr)
                    std::fputs (why, stderr);
                cleanUpAndStop (CTRL_CLOSE_EVENT);
            })
            .detach();
    }

    StopsHeldBack::StopsHeldBack()
    {
        AcquireSRWLockShared (&stopsHeldBack);
    }

    StopsHeldBack::~StopsHeldBack()
    {
        ReleaseSRWLockShared (&stopsHeldBack);
    }

    struct Thread::Native
    {
        std::function<void()> run;
        HANDLE thread;

        static unsigned __stdcall start (void* native)
        {
            static_cast<Native*> (native)->run();
            return 0;
        }
    };

    Thread::Thread (std::function<void()> run, std::size_t stackBytes)
        : native (std::make_unique<Native>())
    {
        native->run = std::move (run);
        // Through the C runtime, which sets itself up for the thread; the
        // size is what the thread may grow to, committed as it is used.
        const std::uintptr_t thread = _beginthreadex (nullptr, static_cast<unsigned> (stackBytes), &Native::start,
                                                      native.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == 0)
            throw std::system_error (errno, std::generic_category(), "cannot start a thread");
        native->thread = reinterpret_cast<HANDLE> (thread);
    }

    Thread::~Thread()
    {
        WaitForSingleObject (native->thread, INFINITE);
        CloseHandle (native->thread);
    }

    fz_locks_context* mupdfLocks()
    {
        return &lockFunctions;
    }
} // namespace platform
