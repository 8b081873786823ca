#pragma once

#include "FolderCalls.h"

#include <chrono>
#include <functional>
#include <juce_events/juce_events.h>
#include <memory>
#include <optional>

/**
    One folder call made where a file system that stops answering (a network share
    whose server has gone, a cloud folder fetching) can neither freeze the window nor
    keep the program from ending: on Linux in a child process forked for it, which the
    program leaves behind if it never comes back (a thread blocked in such a call would
    keep the whole process alive, even after exit); on Windows on a thread of its own.

    The message loop looks for the answer. A call that has not answered within its time
    limit is given up, and so is one still waiting when this object goes; either returns
    at once. Callbacks come on the message thread; each may destroy this object.
*/
class DetachedFolderCall final : private juce::Timer
{
public:
    DetachedFolderCall (FolderCalls::Kind kind, const juce::File& target);
    ~DetachedFolderCall() override;

    /** Starts the call. onSlow comes once after slowAfterMs without an answer, then either
        onAnswer, or onTimedOut after timeLimitMs without one. */
    void start (int timeLimitMs, int slowAfterMs);

    std::function<void()> onSlow;
    std::function<void (const FolderCalls::Answer&)> onAnswer;
    std::function<void()> onTimedOut;

    /** Where the call is made; the platform's part. */
    class Native
    {
    public:
        virtual ~Native() = default;

        /** The answer, once it has come; never waits. */
        virtual std::optional<FolderCalls::Answer> poll() = 0;

        /** Starts the call. Destroying what it returns gives a call up that has not answered. */
        static std::unique_ptr<Native> begin (FolderCalls::Kind kind, const juce::File& target);
    };

private:
    void timerCallback() override;

    const FolderCalls::Kind kind;
    const juce::File target;
    std::unique_ptr<Native> native;
    std::chrono::steady_clock::time_point startedAt;
    int timeLimitMs = 0, slowAfterMs = 0;
    bool toldSlow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetachedFolderCall)
};
