#include "SpawnedProcess.h"

#include <chrono>

bool SpawnedProcess::waitForExit (int timeoutMs)
{
    // A monotonic 64-bit clock: the framework's millisecond counter is 32 bits wide
    // and wraps after 49.7 days of uptime, which would end a wait at once.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    for (;;)
    {
        if (poll() != State::running)
            return true;

        if (Clock::now() >= deadline)
            return false;

        juce::Thread::sleep (2);
    }
}

void SpawnedProcess::stop (int graceMs, int reapMs)
{
    if (poll() != State::running)
        return;

    // A polite request first, so the child can remove its temporary files.
    askToStop();

    if (waitForExit (graceMs))
        return;

    kill();
    waitForExit (reapMs);
}
