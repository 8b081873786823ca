#pragma once

#include "../platform/SpawnedProcess.h"
#include "ConversionTimeLimit.h"

/**
    Runs one external command-line program with a list of arguments and waits,
    with a time limit, until it has ended.

    Calling order: setApplication, addArgument (as often as needed), launch, waitForExit.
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

    const juce::String& getApplication() const noexcept { return applicationPath; }
    const juce::StringArray& getArguments() const noexcept { return arguments; }

private:
    std::unique_ptr<SpawnedProcess> process;
    juce::String applicationPath;
    juce::StringArray arguments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalApplicationManager)
};
