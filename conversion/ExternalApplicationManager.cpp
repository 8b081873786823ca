#include "ExternalApplicationManager.h"

ExternalApplicationManager::ExternalApplicationManager()
    : process (std::make_unique<SpawnedProcess>())
{
}

ExternalApplicationManager::~ExternalApplicationManager() = default;

void ExternalApplicationManager::setApplication (const juce::String& path)
{
    applicationPath = path;
}

void ExternalApplicationManager::addArgument (const juce::String& argument)
{
    arguments.add (argument);
}

bool ExternalApplicationManager::launch()
{
    auto commandLine = arguments;

    if (applicationPath.isNotEmpty())
        commandLine.insert (0, applicationPath);

    return process->start (commandLine);
}

ExternalApplicationManager::Outcome ExternalApplicationManager::waitForExit (int timeLimitMs)
{
    using Kind = Outcome::Kind;

    if (! process->waitForExit (timeLimitMs))
    {
        process->stop();
        return { Kind::timedOut, 0, timeLimitMs };
    }

    switch (process->poll())
    {
        case SpawnedProcess::State::exited:
            return { Kind::exited, process->getExitCode(), timeLimitMs };
        case SpawnedProcess::State::endedBySignal:
            return { Kind::crashed, 0, timeLimitMs };
        case SpawnedProcess::State::notStarted:
        case SpawnedProcess::State::running:
            break;
    }

    return { Kind::notStarted, 0, timeLimitMs };
}
