#include "DetachedFolderCall.h"

namespace
{
    // Often enough that a folder that answers at once costs the drop no noticeable time.
    constexpr int lookEveryMs = 5;
} // namespace

DetachedFolderCall::DetachedFolderCall (FolderCalls::Kind callKind, const juce::File& callTarget)
    : kind (callKind)
    , target (callTarget)
{
}

DetachedFolderCall::~DetachedFolderCall()
{
    stopTimer();
}

void DetachedFolderCall::start (int limitMs, int slowMs)
{
    timeLimitMs = limitMs;
    slowAfterMs = slowMs;
    toldSlow = false;
    startedAt = std::chrono::steady_clock::now();
    native = Native::begin (kind, target);
    startTimer (lookEveryMs);
}

void DetachedFolderCall::timerCallback()
{
    // Each callback may destroy this object: nothing of it is touched after one.
    if (auto answer = native->poll())
    {
        stopTimer();
        if (const auto callback = onAnswer)
            callback (*answer);
        return;
    }

    const auto waited = std::chrono::steady_clock::now() - startedAt;

    if (waited >= std::chrono::milliseconds (timeLimitMs))
    {
        stopTimer();
        native = nullptr;
        if (const auto callback = onTimedOut)
            callback();
        return;
    }

    if (! toldSlow && waited >= std::chrono::milliseconds (slowAfterMs))
    {
        toldSlow = true;
        if (const auto callback = onSlow)
            callback();
    }
}
