#include "temporary_files.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
    // Read from a signal handler, so only through a lock-free pointer.
    std::atomic<const std::vector<const char*>*> published { nullptr };

    void removeAndDie (int signalNumber)
    {
        if (const auto* paths = published.load())
            for (const char* path : *paths)
                unlink (path);
        // The handler was installed with SA_RESETHAND: this ends the
        // program the way the signal would have.
        raise (signalNumber);
    }
} // namespace

namespace temporary_files
{
    void removeOnTermination()
    {
        struct sigaction action;
        std::memset (&action, 0, sizeof action);
        action.sa_handler = removeAndDie;
        action.sa_flags = static_cast<int> (SA_RESETHAND);
        sigemptyset (&action.sa_mask);
        for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            sigaction (signalNumber, &action, nullptr);
    }

    void publish (const std::vector<const char*>* paths)
    {
        published.store (paths);
    }
} // namespace temporary_files
