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
    if (! process.start (arguments))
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
