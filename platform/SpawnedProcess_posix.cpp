#include "SpawnedProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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
    // A child that has ended is reaped now; one still running goes on by itself, and a
    // thread of its own waits for it, so it never lingers as a zombie once it ends.
    if (poll() == State::running)
        std::thread ([pid = native->pid] { while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {} }).detach();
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

    // The child gets standard input, output and error only: none of the program's own
    // descriptors (the framework's X connection and message socket among them).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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

void SpawnedProcess::stop (int graceMs)
{
    if (poll() != State::running)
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
