#include "SpawnedProcess.h"

// On Windows juce::ChildProcess starts the child without a console and without a
// shell, and a crashed child reports its exception code as a non-zero exit code.
struct SpawnedProcess::Native
{
    juce::ChildProcess process;
};

SpawnedProcess::SpawnedProcess() = default;
SpawnedProcess::~SpawnedProcess() = default;

bool SpawnedProcess::start (const juce::StringArray& arguments)
{
    native = std::make_unique<Native>();
    state = native->process.start (arguments, 0) ? State::running : State::notStarted;
    exitCode = 0;
    return state == State::running;
}

SpawnedProcess::State SpawnedProcess::poll()
{
    if (state == State::running && ! native->process.isRunning())
    {
        exitCode = (int)native->process.getExitCode();
        state = State::exited;
    }

    return state;
}

void SpawnedProcess::stop (int)
{
    if (poll() == State::running)
    {
        native->process.kill();
        native->process.waitForProcessToFinish (10000);
        state = State::endedBySignal;
    }
}
