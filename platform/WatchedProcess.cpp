#include "WatchedProcess.h"

WatchedProcess::WatchedProcess (std::function<void()> callback)
    : onFailure (std::move (callback))
{
}

WatchedProcess::~WatchedProcess()
{
    stopTimer();
}

bool WatchedProcess::start (const juce::StringArray& arguments)
{
    // Nobody reads a helper's output, and what it starts may outlive it.
    if (! process.start (arguments, SpawnedProcess::Streams::nullDevice))
        return false;

    startTimer (50);
    return true;
}

void WatchedProcess::timerCallback()
{
    if (process.poll() == SpawnedProcess::State::running)
        return;

    stopTimer();

    // The callback may replace this watcher, so nothing of it is touched afterwards.
    if (! process.succeeded() && onFailure)
    {
        const auto callback = onFailure;
        callback();
    }
}
