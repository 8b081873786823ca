/*
 * Runs real child programs, mostly small shell scripts in a temporary folder, and checks how
 * ExternalApplicationManager passes arguments, reports the end of a program, enforces a time
 * limit, reads output and reaps what it started. The usual path is to set a program and its
 * arguments, call launch() and then wait or poll for the outcome. The scripts leave evidence in
 * files, such as their arguments or process id, which the tests read back. Some checks look at
 * /proc, so they need Linux.
 */
#include "../../conversion/ExternalApplicationManager.h"
#include "TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    // A program that writes each of its arguments on a line of its own.
    juce::File argumentRecorder (const TemporaryFolder& temp)
    {
        // The script finds its own folder through $0, so args.txt lands beside it. The spaces in
        // both parts of the path also show that the program's name is not split. An empty argument
        // still gives a line, [].
        return writeScript (temp / "bin dir/record args",
                            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"");
    }

    juce::StringArray recordedArguments (const TemporaryFolder& temp)
    {
        // Only the end of the file is trimmed, and the last line closes with a bracket, so spaces
        // inside an argument survive. The line [] becomes an empty string, which keeps an empty
        // last argument in the list.
        auto lines = juce::StringArray::fromLines ((temp / "bin dir/args.txt").loadFileAsString().trimEnd());
        for (auto& line : lines)
            line = line.substring (1, line.length() - 1); // each argument was written in brackets
        return lines;
    }

    bool processExists (int pid)
    {
        // Signal 0 delivers nothing and only checks that the process can be signalled. A zombie
        // still counts as existing, so for a child of ours false means that it has ended and been
        // reaped as well.
        return ::kill (pid, 0) == 0;
    }
} // namespace

TEST (ExternalApplicationManager, NewRunnerHasNoProgramAndNoArguments)
{
    ExternalApplicationManager runner;
    EXPECT_TRUE (runner.getApplication().isEmpty());
    EXPECT_TRUE (runner.getArguments().isEmpty());
}

TEST (ExternalApplicationManager, PassesEachArgumentWholeAfterTheProgram)
{
    TemporaryFolder temp;
    const auto program = argumentRecorder (temp);

    ExternalApplicationManager runner;
    runner.setApplication (program.getFullPathName());
    runner.addArgument ("/d/Autumn Song.pdf");
    // Holds a command substitution, backquotes, a semicolon, both kinds of quotes and a two-byte
    // UTF-8 letter. A shell in between would change the text or run touch, which creates the file
    // looked for at the end.
    const auto awkward = juce::String::fromUTF8 ("a$(touch pwned) `b`; \"c\" 'd' Bl\xc3\xa5");
    runner.addArgument (awkward);
    runner.addArgument ("");

    // The second round starts the same runner again, so a program name added to the stored list at
    // launch would show up as a fourth argument.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE (runner.launch());
        const auto outcome = runner.waitForExit (10000);
        EXPECT_EQ (outcome.kind, Kind::exited);
        EXPECT_TRUE (outcome.succeeded());
        EXPECT_EQ (recordedArguments (temp), juce::StringArray ("/d/Autumn Song.pdf", awkward, ""));
        EXPECT_EQ (runner.getArguments().size(), 3) << "launching leaves the argument list as it was";
        EXPECT_EQ (runner.getCommandLine(), juce::StringArray (program.getFullPathName(), "/d/Autumn Song.pdf", awkward, ""));
    }

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (ExternalApplicationManager, WithoutProgramTheFirstArgumentIsRun)
{
    TemporaryFolder temp;
    const auto program = argumentRecorder (temp);

    ExternalApplicationManager runner;
    // With no program set, the first of the two arguments becomes the program and only the second
    // reaches it, so the recorder writes a single line.
    runner.addArgument (program.getFullPathName());
    runner.addArgument ("only one");

    ASSERT_TRUE (runner.launch());
    EXPECT_TRUE (runner.waitForExit (10000).succeeded());
    EXPECT_EQ (recordedArguments (temp), juce::StringArray ({ "only one" }));
}

TEST (ExternalApplicationManager, ReportsHowTheProgramEnded)
{
    TemporaryFolder temp;

    struct Case
    {
        const char* script;
        Kind kind;
        int exitCode;
    };

    // A death by signal carries exit code 0, the same as success, so the code means something only
    // together with the kind. The last case writes 8000000 bytes, far above the 65536 a Linux pipe
    // holds by default, and the test reads none of them itself.
    const Case cases[] = {
        { "exit 0", Kind::exited, 0 },
        { "exit 3", Kind::exited, 3 },
        { "exit 255", Kind::exited, 255 },
        { "kill -SEGV $$", Kind::crashed, 0 },
        { "kill -KILL $$", Kind::crashed, 0 },
        // A child that writes far more than a pipe holds must still finish.
        { "head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2; exit 0", Kind::exited, 0 },
    };

    for (const auto& c : cases)
    {
        ExternalApplicationManager runner;
        runner.setApplication (writeScript (temp / "program", c.script).getFullPathName());
        ASSERT_TRUE (runner.launch());

        const auto outcome = runner.waitForExit (20000);
        EXPECT_EQ (outcome.kind, c.kind) << c.script;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.script;
    }
}

TEST (ExternalApplicationManager, ProgramThatCannotStartIsReportedAtOnce)
{
    TemporaryFolder temp;
    (temp / "not executable").replaceWithText ("#!/bin/sh\nexit 0\n");

    // A path that does not exist, a file without execute permission and a folder: exec refuses all
    // three, and launch() must already say so.
    const juce::String programs[] = { (temp / "missing").getFullPathName(), (temp / "not executable").getFullPathName(),
                                      temp.get().getFullPathName() };

    for (const auto& program : programs)
    {
        ExternalApplicationManager runner;
        runner.setApplication (program);
        EXPECT_FALSE (runner.launch()) << program;

        // The limit is 20 seconds but the call must be back within 10, which tells an immediate
        // answer from one given after the full wait. The unsigned subtraction stays right even if
        // the millisecond counter wraps.
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ (runner.waitForExit (20000).kind, Kind::notStarted) << program;
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u) << "no wait for a program that never ran";
    }
}

TEST (ExternalApplicationManager, ProgramStillRunningAtTheLimitIsStopped)
{
    struct Case
    {
        const char* script;
        // Whether the script's TERM trap gets to create pid.cleaned; the script that ignores TERM
        // leaves none.
        bool cleansUp;
        Kind kind;
    };

    // Asked politely first, so a converter can remove its temporary files; one that
    // does not listen is killed all the same. One that ends with status 0 as it is asked
    // had finished its work. (Each listens from its first line on, and the limit leaves
    // a loaded machine time to get there.)
    const Case cases[] = {
        { "trap 'touch \"$1.cleaned\"; exit 1' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", true,
          Kind::timedOut },
        { "trap '' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", false, Kind::timedOut },
        { "trap 'touch \"$1.cleaned\"; exit 0' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done", true,
          Kind::exited },
    };

    for (const auto& c : cases)
    {
        // A new folder for each case, so that a pid or pid.cleaned file of an earlier case cannot
        // be taken for this one's.
        TemporaryFolder temp;
        const auto pidFile = temp / "pid";

        ExternalApplicationManager runner;
        runner.setApplication (writeScript (temp / "slow", c.script).getFullPathName());
        runner.addArgument (pidFile.getFullPathName());
        ASSERT_TRUE (runner.launch());

        // None of the scripts ends by itself, so each case runs into the 2000 ms limit and shows
        // what the stop does.
        const auto outcome = runner.waitForExit (2000);
        EXPECT_EQ (outcome.kind, c.kind) << c.script;
        EXPECT_EQ (outcome.succeeded(), c.kind == Kind::exited) << c.script;

        const auto pid = pidFile.loadFileAsString().trim().getIntValue();
        // A missing or empty pid file gives 0, and kill() with 0 addresses the caller's own
        // process group, not one program, so the check below would mean nothing.
        ASSERT_GT (pid, 0);
        EXPECT_FALSE (processExists (pid)) << "the program must not go on after the limit";
        EXPECT_EQ ((temp / "pid.cleaned").exists(), c.cleansUp) << c.script;
    }
}

TEST (ExternalApplicationManager, RunnerDestroyedEarlyLetsTheProgramGoOnAndReapsIt)
{
    TemporaryFolder temp;
    const auto doneFile = temp / "done";

    {
        ExternalApplicationManager runner;
        runner.setApplication (writeScript (temp / "later", "echo $$ > \"$1.pid\"; sleep 0.3; touch \"$1\"").getFullPathName());
        runner.addArgument (doneFile.getFullPathName());
        ASSERT_TRUE (runner.launch());
        // Once the pid file exists the script is running, with its 0.3 seconds of sleep still
        // ahead, so the runner is destroyed at the closing brace while the program is at work.
        for (int i = 0; i < 500 && ! (temp / "done.pid").exists(); ++i)
            juce::Thread::sleep (10);
    }

    // Only the program itself creates this file, after its sleep, so its appearance shows that the
    // runner's destructor did not kill it.
    for (int i = 0; i < 500 && ! doneFile.exists(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (doneFile.exists());

    // Once it has ended nothing of it is left, not even a zombie's process entry.
    const auto entry = juce::File ("/proc/" + (temp / "done.pid").loadFileAsString().trim());
    // A zombie keeps its /proc entry until its parent, here the test process, waits for it. The
    // runner no longer exists, so the reaping cannot depend on it.
    for (int i = 0; i < 500 && entry.exists(); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (entry.exists()) << "the ended program was not reaped";
}

TEST (ExternalApplicationManager, ProgramGetsOnlyStandardDescriptorsAndDefaultSignals)
{
    TemporaryFolder temp;

    // A descriptor of ours that is inherited unless the runner closes it, a blocked
    // signal and an ignored one.
    const int ownDescriptor = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (ownDescriptor, 0);
    sigset_t blocked, previousMask;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGUSR1);
    // A blocked signal and an ignored one both survive fork and exec, so the child would start
    // with SIGUSR1 blocked and SIGUSR2 ignored unless the runner resets them.
    pthread_sigmask (SIG_BLOCK, &blocked, &previousMask);
    const auto previousHandler = std::signal (SIGUSR2, SIG_IGN);

    // The shell lists its descriptors; cp copies its own status, with the signal masks
    // as it got them (a shell would clear its mask first).
    const auto run = [] (const juce::String& program, const juce::StringArray& arguments)
    {
        // A failed start or run is returned as false and not asserted here, so the checks can wait
        // until the signal state has been put back.
        ExternalApplicationManager runner;
        runner.setApplication (program);
        for (const auto& argument : arguments)
            runner.addArgument (argument);
        return runner.launch() && runner.waitForExit (20000).succeeded();
    };
    const bool listed = run (writeScript (temp / "list", "ls /proc/$$/fd > \"$1\"").getFullPathName(),
                             { (temp / "fds").getFullPathName() });
    // cp is given by name alone, so it has to be found through the PATH. /proc/self stands for
    // whichever process opens it, here cp itself.
    const bool copied = run ("cp", { "/proc/self/status", (temp / "status").getFullPathName() });

    // Restored before the ASSERT below, since a failed one leaves the test at once and the tests
    // after it would run with the changed signal state.
    std::signal (SIGUSR2, previousHandler);
    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    ::close (ownDescriptor);

    ASSERT_TRUE (listed && copied);
    const auto descriptors = juce::StringArray::fromLines ((temp / "fds").loadFileAsString().trim());
    // Finding 2 proves that the listing worked, so a number missing from it means a closed
    // descriptor and not an empty file.
    EXPECT_TRUE (descriptors.contains ("2"));
    EXPECT_FALSE (descriptors.contains (juce::String (ownDescriptor))) << descriptors.joinIntoString (" ");

    // The masks are hexadecimal, bit n - 1 for signal n.
    const auto status = juce::StringArray::fromLines ((temp / "status").loadFileAsString());
    // Finds the line that begins with the name and reads the hexadecimal number after the colon,
    // or gives -1 if there is no such line. Where SIGUSR1 is 10, as on most Linux machines, a mask
    // with only that signal reads 200, which is bit 9.
    const auto maskOf = [&] (const char* name)
    {
        for (const auto& line : status)
            if (line.startsWith (name))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64();
        return (juce::int64)-1;
    };
    // -1 has all bits set and would look like a blocked signal below, so a missing line is told
    // apart first.
    ASSERT_NE (maskOf ("SigBlk:"), -1);
    EXPECT_EQ (maskOf ("SigBlk:") & (1LL << (SIGUSR1 - 1)), 0) << "a blocked signal stays blocked in the program";
    EXPECT_EQ (maskOf ("SigIgn:") & (1LL << (SIGUSR2 - 1)), 0) << "an ignored signal stays ignored in the program";
}

TEST (ExternalApplicationManager, OutputAndErrorsAreReadWithoutWaiting)
{
    TemporaryFolder temp;
    ExternalApplicationManager runner;
    // The script writes to both streams and then waits for the file "go", so the first part can be
    // read while the program is certain to be still running.
    runner.setApplication (writeScript (temp / "talk", "echo out; echo err >&2; while [ ! -e \"$1\" ]; do sleep 0.01; done; "
                                                       "echo bye")
                               .getFullPathName());
    runner.addArgument ((temp / "go").getFullPathName());
    ASSERT_TRUE (runner.launch());

    std::string output;
    for (int i = 0; i < 2000 && output.find ("err\n") == std::string::npos; ++i)
    {
        // The loop sleeps for about 10 seconds in all at most, well under the limit given here,
        // and the script cannot end before "go" exists. An outcome would mean that it was lost or
        // stopped too early.
        EXPECT_FALSE (runner.checkOutcome (60000).has_value());
        // Each read gives only what is new, and it may end in the middle of a line, so the pieces
        // are joined before they are searched.
        output += runner.readOutput();
        juce::Thread::sleep (5);
    }
    EXPECT_NE (output.find ("out\n"), std::string::npos) << output;
    EXPECT_NE (output.find ("err\n"), std::string::npos) << output;

    (temp / "go").create();
    const auto outcome = runner.waitForExit (60000);
    EXPECT_TRUE (outcome.succeeded());
    // What the program wrote just before its end can still be read after the wait, and the earlier
    // lines are not given again.
    EXPECT_EQ (runner.readOutput(), "bye\n");
}

TEST (ExternalApplicationManager, ProgramThatCannotBeReapedAfterTheLimitDoesNotHoldTheCaller)
{
    // A process that another one traces stays unreapable by its parent after it is
    // killed, until the tracer lets go: the same as one stuck in the system.
    TemporaryFolder temp;
    const auto holding = temp / "holding";
    // The tracer creates the file "holding" once the trace is in place and lets go when that file
    // is deleted, so the one file signals in both directions. If tracing is refused it exits with
    // 1 and creates nothing. exec puts Python in the place of the shell, so the process started
    // below is the tracer itself.
    const auto tracer = writeScript (temp / "tracer", R"(exec python3 -c '
import ctypes, os, sys, time
if ctypes.CDLL(None).ptrace(0x4206, int(sys.argv[1]), 0, 0) != 0: sys.exit(1)
open(sys.argv[2], "w").close()
while os.path.exists(sys.argv[2]): time.sleep(0.01)
' "$@")");

    int pid = 0;
    {
        ExternalApplicationManager runner;
        runner.setApplication (writeScript (temp / "stuck", "echo $$ > \"$1\"; while :; do sleep 0.01; done").getFullPathName());
        runner.addArgument ((temp / "pid").getFullPathName());
        ASSERT_TRUE (runner.launch());
        // Looks at the content and not at the file's existence: the shell creates the file before
        // echo writes the number, so an early look could find it empty.
        for (int i = 0; i < 1000 && (temp / "pid").loadFileAsString().trim().isEmpty(); ++i)
            juce::Thread::sleep (10);
        pid = (temp / "pid").loadFileAsString().trim().getIntValue();
        ASSERT_GT (pid, 0);

        juce::ChildProcess trace;
        ASSERT_TRUE (trace.start (juce::StringArray { tracer.getFullPathName(), juce::String (pid), holding.getFullPathName() }, 0));
        // Also stops when the tracer has ended, so a machine that refuses tracing fails the check
        // below at once and not after 10 seconds.
        for (int i = 0; i < 1000 && ! holding.exists() && trace.isRunning(); ++i)
            juce::Thread::sleep (10);
        ASSERT_TRUE (holding.exists()) << "cannot trace here";

        // After the 100 ms limit the script cannot be reaped, so a wait without a bound of its own
        // would hang here: the tracer lets go only when this test deletes the file, further down.
        EXPECT_EQ (runner.waitForExit (100).kind, Kind::timedOut);
        EXPECT_TRUE (holding.exists()) << "the wait ended only because the tracer let go";

        // Ends the tracer's loop, and the trace ends with the tracer. Only then can the killed
        // script be reaped, so this has to come before the wait for its entry to vanish.
        holding.deleteFile();
        trace.waitForProcessToFinish (10000);
    }

    // The runner is gone; its reaper collects the process once it can be.
    const juce::File entry ("/proc/" + juce::String (pid));
    for (int i = 0; i < 1000 && entry.exists(); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (entry.exists()) << "the killed program was never reaped";
}
