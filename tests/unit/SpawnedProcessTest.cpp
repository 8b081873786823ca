#include "../../platform/SpawnedProcess.h"
#include "../../platform/WatchedProcess.h"
#include "DispatchUntil.h"
#include "TestFiles.h"

#include <csignal>
#include <gtest/gtest.h>

TEST (SpawnedProcess, StandardStreamsArePipesOrTheNullDevice)
{
    using Streams = SpawnedProcess::Streams;

    struct Case
    {
        Streams streams;
        const char* expected; // what each of descriptors 0, 1 and 2 leads to
    };

    for (const auto& c : { Case { Streams::piped, "pipe:" }, Case { Streams::nullDevice, "/dev/null" } })
    {
        TemporaryFolder temp;
        const auto listing = temp / "streams";
        // Each link is read before the listing's own redirection applies.
        const auto script = writeScript (temp / "list", "printf '%s\\n' \"$(readlink /proc/$$/fd/0)\" "
                                                        "\"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\" > \"$1\"");

        SpawnedProcess process;
        ASSERT_TRUE (process.start ({ script.getFullPathName(), listing.getFullPathName() }, c.streams));
        ASSERT_TRUE (process.waitForExit (20000));
        EXPECT_TRUE (process.succeeded());

        const auto streams = juce::StringArray::fromLines (listing.loadFileAsString().trim());
        ASSERT_EQ (streams.size(), 3) << c.expected;
        for (const auto& stream : streams)
            EXPECT_TRUE (stream.startsWith (c.expected)) << stream;
    }
}

TEST (SpawnedProcess, WhatALauncherStartsNeverWaitsOnItsStreams)
{
    // A launcher that, like xdg-open, starts a program and exits at once; the program
    // (a browser starting cold) writes more than a pipe holds to its standard error.
    TemporaryFolder temp;
    const auto finished = temp / "writer finished";
    const auto launcher = writeScript (temp / "launcher", "(head -c 262144 /dev/zero >&2; touch \"$1\") & exit 0");

    bool failed = false;
    WatchedProcess watched ([&] { failed = true; });
    ASSERT_TRUE (watched.start ({ launcher.getFullPathName(), finished.getFullPathName() }));

    // The watcher lives on, as the panel's does until the next click.
    EXPECT_TRUE (dispatchUntil ([&] { return finished.exists(); })) << "the launched program blocked on its output";
    EXPECT_FALSE (failed);
}

TEST (SpawnedProcess, ExitStatusesAreSeenWhenTheProgramWasStartedWithChildSignalsIgnored)
{
    // Linux keeps an ignored SIGCHLD across exec; the system then reaps children itself
    // and waiting for one fails. The program sets the signal back at start.
    for (const bool restored : { false, true })
    {
        const auto previous = std::signal (SIGCHLD, SIG_IGN);
        if (restored)
            SpawnedProcess::restoreDefaultChildSignal();

        SpawnedProcess process;
        const auto started = process.start ({ "/bin/sh", "-c", "exit 3" });
        const auto ended = process.waitForExit (20000);
        const auto state = process.poll();
        std::signal (SIGCHLD, previous);

        ASSERT_TRUE (started && ended) << restored;
        EXPECT_EQ (state == SpawnedProcess::State::exited && process.getExitCode() == 3, restored)
            << (restored ? "the exit status was lost" : "an ignored SIGCHLD no longer loses it: this test shows nothing");
    }
}
