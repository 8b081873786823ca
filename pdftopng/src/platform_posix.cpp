#include "platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
    std::atomic<void (*)()> cleanUpBeforeStopping { nullptr };

    // A stop and the sections that hold it back exclude each other without a
    // lock, which a signal handler could not wait for: a section counts itself
    // in, then looks whether a stop has begun; a stop says so, then waits until
    // no section is counted. Whichever comes second sees the other.
    std::atomic<bool> stopping { false };
    std::atomic<int> sectionsHoldingStopsBack { 0 };
    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "read in a signal handler");

    void cleanUpAndStop (int signalNumber)
    {
        // One stop cleans up and ends the process. Another that comes meanwhile
        // (the program sends a signal and ends the input at once, or Ctrl-C is
        // pressed twice) waits for that here: it must not end the process
        // halfway through the clean-up.
        if (stopping.exchange (true))
            for (;;)
                pause();
        // The sections run on other threads (they block the stops in their
        // own), so they end.
        const timespec moment { 0, 100'000 };
        while (sectionsHoldingStopsBack.load() != 0)
            nanosleep (&moment, nullptr);
        if (auto cleanUp = cleanUpBeforeStopping.load())
            cleanUp();
        // Ends the program the way the signal would have, once this handler
        // returns (the signal is blocked in it until then).
        signal (signalNumber, SIG_DFL);
        raise (signalNumber);
    }

    const sigset_t& politeStops()
    {
        static const sigset_t stops = []
        {
            sigset_t set;
            sigemptyset (&set);
            for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
                sigaddset (&set, signalNumber);
            return set;
        }();
        return stops;
    }

    // When the system started, in seconds since the epoch.
    std::optional<long long> bootTime()
    {
        std::ifstream statistics ("/proc/stat");
        std::string key;
        while (statistics >> key)
        {
            long long seconds = 0;
            if (key == "btime" && statistics >> seconds)
                return seconds;
            statistics.ignore (std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return std::nullopt;
    }

    // When a running process started, in seconds since the epoch (to a tick).
    std::optional<double> startTime (pid_t process)
    {
        std::ifstream statFile ("/proc/" + std::to_string (process) + "/stat");
        std::string line;
        const auto boot = bootTime();
        if (! std::getline (statFile, line) || ! boot)
            return std::nullopt;
        // Field 2 is the command's name in parentheses, which may hold
        // anything; field 22 the start in clock ticks after the boot.
        const size_t nameEnd = line.rfind (')');
        if (nameEnd == std::string::npos)
            return std::nullopt;
        std::istringstream fields (line.substr (nameEnd + 1));
        std::string skipped;
        for (int field = 3; field < 22; ++field)
            fields >> skipped;
        unsigned long long ticks = 0;
        if (! (fields >> ticks))
            return std::nullopt;
        return static_cast<double> (*boot) + static_cast<double> (ticks) / static_cast<double> (sysconf (_SC_CLK_TCK));
    }

    class MupdfLocks
    {
    public:
        MupdfLocks()
        {
            // Held for a few hundred nanoseconds at a time, from every thread:
            // a mutex that spins a little before sleeping spares most of the
            // system calls.
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init (&attributes);
            pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
            for (pthread_mutex_t& mutex : mutexes)
                pthread_mutex_init (&mutex, &attributes);
            pthread_mutexattr_destroy (&attributes);
            locks = { this, &MupdfLocks::lock, &MupdfLocks::unlock };
        }

        fz_locks_context* get() { return &locks; }

    private:
        static void lock (void* user, int lockNumber)
        {
            pthread_mutex_lock (&static_cast<MupdfLocks*> (user)->mutexes[static_cast<size_t> (lockNumber)]);
        }

        static void unlock (void* user, int lockNumber)
        {
            pthread_mutex_unlock (&static_cast<MupdfLocks*> (user)->mutexes[static_cast<size_t> (lockNumber)]);
        }

        std::array<pthread_mutex_t, FZ_LOCK_MAX> mutexes;
        fz_locks_context locks;
    };
} // namespace

namespace platform
{
    ProcessId currentProcess()
    {
        return static_cast<ProcessId> (getpid());
    }

    bool writerHasEnded (ProcessId writer, const std::string& path)
    {
        const auto process = static_cast<pid_t> (writer);
        if (kill (process, 0) != 0)
            return errno == ESRCH; // else it runs, but is not ours to signal
        struct stat file;
        const auto started = startTime (process);
        return started && stat (path.c_str(), &file) == 0
               && *started > static_cast<double> (file.st_mtime + clockSlackSeconds);
    }

    std::uint64_t memoryBudget()
    {
        std::uint64_t memory = std::numeric_limits<std::uint64_t>::max(); // unknown: the cores decide
        const long pages = sysconf (_SC_PHYS_PAGES);
        const long pageSize = sysconf (_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            memory = static_cast<std::uint64_t> (pages) * static_cast<std::uint64_t> (pageSize);
        // A limit the process runs under (prlimit, ulimit -v or -d) refuses
        // memory before the machine runs short: the other half is left for
        // what is not counted (the program's own image, thread stacks, the
        // C library's arenas).
        for (const int resource : { RLIMIT_AS, RLIMIT_DATA })
        {
            struct rlimit limit;
            if (getrlimit (resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
                memory = std::min<std::uint64_t> (memory, limit.rlim_cur);
        }
        return memory == std::numeric_limits<std::uint64_t>::max() ? memory : memory / 2;
    }

    std::optional<std::uint64_t> fileSize (const std::string& path)
    {
        struct stat status;
        if (stat (path.c_str(), &status) != 0 || ! S_ISREG (status.st_mode))
            return std::nullopt;
        return static_cast<std::uint64_t> (status.st_size);
    }

    std::string openablePath (const std::string& path)
    {
        return path;
    }

    bool readFile (const std::string& path, unsigned char* into, std::size_t size)
    {
        const int fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t got = read (fd, into + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t> (got);
        }
        close (fd);
        return done == size;
    }

    bool nameFits (const std::string& folder, const std::string& name)
    {
        // The folder's own limit where it can tell; the usual one otherwise.
        const long limit = pathconf (folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
        return name.size() <= static_cast<size_t> (limit > 0 ? limit : 255);
    }

    bool processHasEnded (ProcessId writer)
    {
        return kill (static_cast<pid_t> (writer), 0) != 0 && errno == ESRCH;
    }

    std::FILE* createTemporaryFile (const std::string& path)
    {
        int fd = -1;
        {
            const StopsHeldBack stopsHeldBack;
            fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        }
        if (fd < 0)
            return nullptr;
        std::FILE* file = fdopen (fd, "wb");
        if (file == nullptr)
        {
            const int error = errno;
            close (fd);
            errno = error;
        }
        return file;
    }

    void setHidden (const std::string&, bool) {}

    Entry entryAt (const std::string& path)
    {
        struct stat entry;
        if (stat (path.c_str(), &entry) != 0)
            return Entry::Missing;
        return S_ISDIR (entry.st_mode) ? Entry::Folder : Entry::File;
    }

    std::vector<std::string> namesIn (const std::string& folder)
    {
        std::vector<std::string> names;
        DIR* entries = opendir (folder.empty() ? "." : folder.c_str());
        if (entries == nullptr)
            return names;
        while (const dirent* entry = readdir (entries))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        closedir (entries);
        return names;
    }

    RenameError renameReplacing (const std::string& from, const std::string& to)
    {
        if (std::rename (from.c_str(), to.c_str()) == 0)
            return {};
        return { errno, errno == EBUSY || errno == ETXTBSY };
    }

    RenameError renameIfFree (const std::string& from, const std::string& to)
    {
        if (renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINVAL && errno != ENOSYS)
            return { errno, errno == EBUSY };
        // A file system that cannot rename so: a link fails just as well where
        // the name is taken.
        if (link (from.c_str(), to.c_str()) != 0)
            return { errno, false };
        unlink (from.c_str());
        return {};
    }

    void removeFile (const char* path)
    {
        unlink (path);
    }

    void runBeforeStopping (void (*cleanUp)())
    {
        cleanUpBeforeStopping.store (cleanUp);
        struct sigaction action;
        std::memset (&action, 0, sizeof action);
        action.sa_handler = cleanUpAndStop;
        // No other polite stop interrupts the handler in its own thread.
        action.sa_mask = politeStops();
        for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            sigaction (signalNumber, &action, nullptr);
    }

    // The stops are blocked in this thread, so the handler runs in another
    // one (or, where no other one is left, once this section has ended).
    StopsHeldBack::StopsHeldBack()
    {
        pthread_sigmask (SIG_BLOCK, &politeStops(), nullptr);
        ++sectionsHoldingStopsBack;
        if (stopping.load())
        {
            // The clean-up has begun or waits for this count to go: it ends
            // the process, which this thread awaits without touching a file.
            --sectionsHoldingStopsBack;
            for (;;)
                pause();
        }
    }

    StopsHeldBack::~StopsHeldBack()
    {
        --sectionsHoldingStopsBack;
        pthread_sigmask (SIG_UNBLOCK, &politeStops(), nullptr);
    }

    void stopWhenInputEnds (const char* why)
    {
        // The parent's end of the output pipe goes with it: the progress lines then fail
        // quietly instead of ending the program before it has cleaned up.
        signal (SIGPIPE, SIG_IGN);

        // The watcher keeps polite stops blocked, so that one sent to the process
        // goes to a thread that StopsHeldBack can hold back, never to the watcher.
        sigset_t previous;
        pthread_sigmask (SIG_BLOCK, &politeStops(), &previous);
        std::thread (
            [why]
            {
                char buffer[256];
                for (;;)
                {
                    const ssize_t count = read (STDIN_FILENO, buffer, sizeof buffer);
                    if (count == 0 || (count < 0 && errno != EINTR))
                        break;
                }
                if (why != nullptr)
                    std::fputs (why, stderr);
                kill (getpid(), SIGTERM);
            })
            .detach();
        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    }

    struct Thread::Native
    {
        std::function<void()> run;
        pthread_t thread;

        static void* start (void* native)
        {
            static_cast<Native*> (native)->run();
            return nullptr;
        }
    };

    Thread::Thread (std::function<void()> run, std::size_t stackBytes)
        : native (std::make_unique<Native>())
    {
        native->run = std::move (run);
        pthread_attr_t attributes;
        int error = pthread_attr_init (&attributes);
        if (error == 0)
        {
            error = pthread_attr_setstacksize (&attributes, stackBytes);
            if (error == 0)
                error = pthread_create (&native->thread, &attributes, &Native::start, native.get());
            pthread_attr_destroy (&attributes);
        }
        if (error != 0)
            throw std::system_error (error, std::generic_category(), "cannot start a thread");
    }

    Thread::~Thread()
    {
        pthread_join (native->thread, nullptr);
    }

    fz_locks_context* mupdfLocks()
    {
        static MupdfLocks locks;
        return locks.get();
    }
} // namespace platform
