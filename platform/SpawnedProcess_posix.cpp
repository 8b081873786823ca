#include "SpawnedProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

extern char** environ;

struct SpawnedProcess::Native
{
    pid_t pid = 0;
    int input = -1;  // the write end of the child's standard input
    int output = -1; // the read end of its standard output and error

    ~Native()
    {
        for (int descriptor : { input, output })
            if (descriptor >= 0)
                close (descriptor);
    }
};

namespace
{
    // A pipe whose two ends are not inherited by children (they get copies of the end
    // they need as a standard descriptor).
    bool makePipe (int (&ends)[2])
    {
        return pipe2 (ends, O_CLOEXEC) == 0;
    }
} // namespace

SpawnedProcess::SpawnedProcess() = default;

SpawnedProcess::~SpawnedProcess()
{
    // A child that has ended is reaped now; one still running goes on by itself, and a
    // thread of its own waits for it, so it never lingers as a zombie once it ends.
    // It keeps its output pipe, drained, so that it never blocks on a full one.
    if (poll() == State::running)
    {
        std::thread (
            [pid = native->pid, output = std::exchange (native->output, -1)]
            {
                if (output >= 0)
                {
                    fcntl (output, F_SETFL, 0);
                    char buffer[4096];
                    for (;;)
                    {
                        const auto count = read (output, buffer, sizeof buffer);
                        if (count == 0 || (count < 0 && errno != EINTR))
                            break;
                    }
                    close (output);
                }
                while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
}

bool SpawnedProcess::start (const juce::StringArray& arguments, Streams streams, Descendants)
{
    jassert (state != State::running);

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    std::vector<std::string> storage;
    for (auto& argument : arguments)
        storage.emplace_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // The child gets standard input, output and error only: none of the program's own
    // descriptors (the framework's X connection and message socket among them).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    auto pipes = std::make_unique<Native>();
    int input[2] = { -1, -1 }, output[2] = { -1, -1 };

    if (streams == Streams::piped)
    {
        if (! makePipe (input))
        {
            posix_spawn_file_actions_destroy (&actions);
            return false;
        }
        pipes->input = input[1];
        if (! makePipe (output))
        {
            close (input[0]);
            posix_spawn_file_actions_destroy (&actions);
            return false;
        }
        pipes->output = output[0];
        fcntl (pipes->output, F_SETFL, O_NONBLOCK);

        posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDERR_FILENO);
    }
    else
    {
        // Nothing of this process for the programs a launcher starts to keep: a pipe that
        // nobody reads once the launcher has ended would block them when it fills.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    // ...and starts with every signal handled the default way and none blocked, whatever
    // this thread blocks or this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t allSignals, noSignals;
    sigfillset (&allSignals);
    sigemptyset (&noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // glibc reports a failed exec (missing or non-executable program) as the result here.
    const auto error = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    for (int childEnd : { input[0], output[1] })
        if (childEnd >= 0)
            close (childEnd);

    if (error != 0)
    {
        state = State::notStarted;
        return false;
    }

    native = std::move (pipes);
    native->pid = pid;
    state = State::running;
    exitCode = 0;
    return true;
}

void SpawnedProcess::restoreDefaultChildSignal()
{
    // Linux keeps an ignored SIGCHLD (and SA_NOCLDWAIT) across exec, and some launchers
    // start programs that way.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    sigaction (SIGCHLD, &defaultAction, nullptr);
}

SpawnedProcess::State SpawnedProcess::poll()
{
    if (state != State::running)
        return state;

    int status = 0;
    const auto result = waitpid (native->pid, &status, WNOHANG);

    if (result == native->pid)
    {
        if (WIFEXITED (status))
        {
            exitCode = WEXITSTATUS (status);
            state = State::exited;
        }
        else if (WIFSIGNALED (status))
        {
            state = State::endedBySignal;
        }
    }
    else if (result < 0 && errno != EINTR)
    {
        state = State::endedBySignal; // the child is gone and its status with it
    }

    return state;
}

void SpawnedProcess::askToStop()
{
    if (poll() != State::running)
        return;

    ::kill (native->pid, SIGTERM);

    if (native->input >= 0)
    {
        close (native->input);
        native->input = -1;
    }
}

void SpawnedProcess::kill()
{
    if (poll() == State::running)
        ::kill (native->pid, SIGKILL);
}

std::string SpawnedProcess::readOutput()
{
    std::string text;

    if (native == nullptr || native->output < 0)
        return text;

    char buffer[4096];

    for (;;)
    {
        const auto count = read (native->output, buffer, sizeof buffer);

        if (count > 0)
            text.append (buffer, static_cast<size_t> (count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break; // nothing more for now, or the child has closed its end
    }

    return text;
}
