#include "SpawnedProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct SpawnedProcess::Native
{
    pid_t pid = 0;
};

SpawnedProcess::SpawnedProcess() = default;

SpawnedProcess::~SpawnedProcess()
{
    // Reap a child that has ended so it does not linger as a zombie.
    getState();
}

bool SpawnedProcess::start (const juce::StringArray& arguments)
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    // glibc reports a failed exec (missing or non-executable program) as the result here.
    const auto error = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
    {
        state = State::notStarted;
        return false;
    }

    native = std::make_unique<Native>();
    native->pid = pid;
    state = State::running;
    exitCode = 0;
    return true;
}

SpawnedProcess::State SpawnedProcess::getState()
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

void SpawnedProcess::kill (int graceMs)
{
    if (getState() != State::running)
        return;

    // A polite request first, so the child can remove its temporary files.
    ::kill (native->pid, SIGTERM);

    if (waitForExit (graceMs))
        return;

    ::kill (native->pid, SIGKILL);

    int status = 0;
    while (waitpid (native->pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    state = State::endedBySignal;
}
