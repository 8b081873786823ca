#pragma once

#include "../platform/SpawnedProcess.h"
#include "ConversionTimeLimit.h"

#include <chrono>
#include <optional>
#include <string>

/**
    Runs one external command-line program with a list of arguments until it has
    ended, with a time limit, either waiting for it (waitForExit) or looked at now and
    then from the message loop (checkOutcome), so the caller's thread stays free.

    Calling order: setApplication, addArgument (as often as needed), launch, then
    waitForExit or checkOutcome until it reports how the run ended.
*/
class ExternalApplicationManager
{
public:
    /** How a run ended. */
    struct Outcome
    {
        enum class Kind
        {
            notStarted, /**< the program could not be started */
            exited,     /**< ended by itself with exitCode */
            crashed,    /**< ended by a signal */
            timedOut    /**< still running at the limit, and stopped */
        };

        Kind kind = Kind::notStarted;
        int exitCode = 0;
        int timeLimitMs = 0; /**< the limit the run was given */

        bool succeeded() const noexcept { return kind == Kind::exited && exitCode == 0; }
    };

    ExternalApplicationManager();
    virtual ~ExternalApplicationManager();

    /** The program to run. When it is empty, the first argument names the program. */
    void setApplication (const juce::String& path);

    /** Appends one argument, unchanged; it reaches the program as one argument. */
    void addArgument (const juce::String& argument);

    /** Starts the program; returns false when it could not be started. */
    bool launch();

    /** Waits until the program has ended or timeLimitMs have passed. A program still
        running at the limit is stopped, so it cannot go on writing behind the caller. */
    Outcome waitForExit (int timeLimitMs = defaultConversionTimeLimitMs);

    /** Looks, without waiting, whether the run has ended. At the limit the program is
        asked to stop, after stopGraceMs more it is killed, and after reapMs more the run
        ends as timed out even if the system has not let it go yet. A program that ends
        with status 0 after it was asked to stop had finished: that run succeeded. */
    std::optional<Outcome> checkOutcome (int timeLimitMs = defaultConversionTimeLimitMs);

    /** Stops a running program now: politely, then within graceMs by force. */
    void stop (int graceMs);

    /** What the program has written to its standard output and error since the last call. */
    std::string readOutput();

    /** How long a program stopped at the limit gets to clean up before it is killed. */
    static constexpr int stopGraceMs = 2000;
    /** How long a killed program is waited for at most. */
    static constexpr int reapMs = 1000;

    const juce::String& getApplication() const noexcept { return applicationPath; }
    const juce::StringArray& getArguments() const noexcept { return arguments; }

    /** The program followed by its arguments, as launch() starts it. */
    juce::StringArray getCommandLine() const;

private:
    using Clock = std::chrono::steady_clock;

    Outcome outcomeOf (SpawnedProcess::State state, int timeLimitMs) const;

    std::unique_ptr<SpawnedProcess> process;
    Clock::time_point startTime;
    std::optional<Clock::time_point> stopAskedAt, killedAt;
    std::string unreadOutput;
    juce::String applicationPath;
    juce::StringArray arguments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalApplicationManager)
};
