#include "ExternalApplicationManager.h"

namespace
{
    // Output kept for the caller between two reads; more than this is no converter's.
    constexpr size_t mostOutputKept = 1 << 20;
} // namespace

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

juce::StringArray ExternalApplicationManager::getCommandLine() const
{
    auto commandLine = arguments;

    if (applicationPath.isNotEmpty())
        commandLine.insert (0, applicationPath);

    return commandLine;
}

bool ExternalApplicationManager::launch()
{
    startTime = Clock::now();
    stopAskedAt.reset();
    killedAt.reset();
    // The converter parses files from anywhere: it may start no program.
    return process->start (getCommandLine(), SpawnedProcess::Streams::piped, SpawnedProcess::Descendants::forbidden);
}

ExternalApplicationManager::Outcome ExternalApplicationManager::waitForExit (int timeLimitMs)
{
    for (;;)
    {
        if (const auto outcome = checkOutcome (timeLimitMs))
            return *outcome;

        juce::Thread::sleep (2);
    }
}

std::optional<ExternalApplicationManager::Outcome> ExternalApplicationManager::checkOutcome (int timeLimitMs)
{
    // Read as it comes, so that the program never waits on a full pipe.
    const auto keep = [this] (const std::string& output)
    {
        if (unreadOutput.size() < mostOutputKept)
            unreadOutput += output;
    };

    keep (process->readOutput());
    const auto state = process->poll();

    if (state != SpawnedProcess::State::running)
    {
        keep (process->readOutput());
        const auto outcome = outcomeOf (state, timeLimitMs);

        // Status 0 after the request to stop: it had finished its work as the request came
        // (on Windows the request is the end of its input, which it may read only at its end).
        return stopAskedAt && ! outcome.succeeded() ? Outcome { Outcome::Kind::timedOut, 0, timeLimitMs } : outcome;
    }

    // Measured on a monotonic 64-bit clock: the framework's millisecond counter is
    // 32 bits wide and wraps after 49.7 days of uptime.
    const auto now = Clock::now();
    const auto after = [now] (Clock::time_point since, int ms) { return now - since >= std::chrono::milliseconds (ms); };

    if (! stopAskedAt)
    {
        // A polite request first, so that it can remove its temporary files.
        if (after (startTime, juce::jmax (0, timeLimitMs)))
        {
            process->askToStop();
            stopAskedAt = now;
        }
    }
    else if (! killedAt)
    {
        if (after (*stopAskedAt, stopGraceMs))
        {
            process->kill();
            killedAt = now;
        }
    }
    else if (after (*killedAt, reapMs))
    {
        // Stuck in the system (a network share gone away): the process object's own
        // thread reaps it whenever it ends.
        return Outcome { Outcome::Kind::timedOut, 0, timeLimitMs };
    }

    return std::nullopt;
}

void ExternalApplicationManager::stop (int graceMs)
{
    process->stop (graceMs, reapMs);
}

std::string ExternalApplicationManager::readOutput()
{
    auto output = std::move (unreadOutput);
    unreadOutput.clear();
    return output + process->readOutput();
}

ExternalApplicationManager::Outcome ExternalApplicationManager::outcomeOf (SpawnedProcess::State state,
                                                                          int timeLimitMs) const
{
    using Kind = Outcome::Kind;

    switch (state)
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
