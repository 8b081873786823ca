#include "temporary_files.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
    // Enough for every rendering thread to write a page at once.
    constexpr int slotCount = 64;

    // Read from a signal handler: fixed storage, lock-free flags.
    struct Slot
    {
        std::atomic<bool> claimed { false };
        std::atomic<bool> active { false };
        char path[PATH_MAX] = {}; // initialised, so the table needs no code at start-up
    };

    Slot slots[slotCount];

    void removeAndDie (int signalNumber)
    {
        for (Slot& slot : slots)
            if (slot.active.load())
                unlink (slot.path);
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

    int track (const std::string& path)
    {
        if (path.size() >= PATH_MAX)
            return -1;
        for (int i = 0; i < slotCount; ++i)
        {
            bool expected = false;
            if (slots[i].claimed.compare_exchange_strong (expected, true))
            {
                std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
                slots[i].active.store (true);
                return i;
            }
        }
        return -1;
    }

    void forget (int slot)
    {
        if (slot < 0)
            return;
        slots[slot].active.store (false);
        slots[slot].claimed.store (false);
    }
} // namespace temporary_files
