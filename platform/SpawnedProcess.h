#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    A child process started from an argument vector, with no shell in between.

    By default its standard output and error go into one pipe that readOutput() empties
    without waiting, and its standard input is a pipe that stays open until the child is
    asked to stop or this object goes, so a child can tell when its parent has gone. Unlike
    juce::ChildProcess it tells a child that was killed by a signal apart from one that
    exited with 0, and it reaps children that have ended.
*/
class SpawnedProcess final
{
public:
    enum class State
    {
        notStarted, /**< start() was not called, or the program could not be started. */
        running,
        exited,       /**< ended by itself; getExitCode() is its exit status. */
        endedBySignal /**< crashed or was killed. */
    };

    /** Where the child's standard input, output and error go. */
    enum class Streams
    {
        piped,     /**< pipes to this object, as described above */
        nullDevice /**< all three to the null device: for a launcher whose own children
                        (a browser, a file manager) inherit them and outlive this object,
                        and whose output nobody would read */
    };

    /** Whether the child may start programs of its own. */
    enum class Descendants
    {
        allowed,
        forbidden /**< for a child that parses files from anywhere (the converter): on
                       Windows the system refuses it any process (from Windows 10 1709;
                       elsewhere it starts without the rule); on Linux the converter
                       confines itself */
    };

    SpawnedProcess();

    /** Lets go of a child that is still running (it goes on by itself). */
    ~SpawnedProcess();

    /** Starts arguments[0] (looked up on PATH when it has no folder) with the rest as its
        arguments. Empty arguments are passed on as empty arguments. Returns false when the
        program could not be started. */
    bool start (const juce::StringArray& arguments, Streams streams = Streams::piped,
                Descendants descendants = Descendants::allowed);

    /** Polls every 2 ms until the child has ended or timeoutMs have passed.
        Returns true when the child is no longer running (or was never started). */
    bool waitForExit (int timeoutMs);

    /** Asks a running child to stop and waits until it is gone; one that has not
        ended within graceMs is killed, and waited for at most reapMs more. A child that
        even then has not gone (stuck in the system) is left to a thread that reaps it
        whenever it ends; poll() goes on saying it runs. */
    void stop (int graceMs = 2000, int reapMs = 1000);

    /** Asks the child to stop (a termination signal, and its standard input closed),
        so that it can clean up; returns at once. */
    void askToStop();

    /** Ends the child at once, without letting it clean up; returns at once. */
    void kill();

    /** What the child has written to its standard output and error since the last call,
        without waiting for more. */
    std::string readOutput();

    /** Looks whether the child has ended, collecting its exit status when it has. */
    State poll();

    /** True when the child has ended by itself with status 0. */
    bool succeeded() { return poll() == State::exited && exitCode == 0; }

    /** The exit status; meaningful only when poll() is State::exited. */
    int getExitCode() const noexcept { return exitCode; }

    /** Undoes an ignored SIGCHLD that the program may have inherited from whatever started
        it: under it the system reaps children by itself, and their exit statuses are lost.
        Called once at start; does nothing on Windows. */
    static void restoreDefaultChildSignal();

private:
    struct Native;
    std::unique_ptr<Native> native;
    State state = State::notStarted;
    int exitCode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnedProcess)
};
