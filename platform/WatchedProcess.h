#pragma once

#include "SpawnedProcess.h"

#include <functional>
#include <juce_events/juce_events.h>

/**
    A helper program started and then watched on the message thread, so the caller never
    waits for it: onFailure is called once it has ended other than by exiting with
    status 0. Its standard streams are the null device, for it and whatever it starts.
    Destroying the watcher stops the watching; the program goes on by itself.
*/
class WatchedProcess final : private juce::Timer
{
public:
    explicit WatchedProcess (std::function<void()> onFailure);
    ~WatchedProcess() override;

    /** Starts the program; false when it could not be started (onFailure is not called then). */
    bool start (const juce::StringArray& arguments);

private:
    void timerCallback() override;

    SpawnedProcess process;
    std::function<void()> onFailure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WatchedProcess)
};
