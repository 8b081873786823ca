#include "ConverterRun.h"

namespace
{
    // Often enough that the end of a run is seen at once, seldom enough to cost nothing.
    constexpr int checkEveryMs = 20;
} // namespace

ConverterRun::ConverterRun (std::unique_ptr<ExternalApplicationManager> runnerToUse, const juce::File& outputFolder,
                            const juce::String& baseName, int limitMs)
    : runner (std::move (runnerToUse))
    , pagesBefore (outputFolder, baseName)
    , timeLimitMs (limitMs)
{
}

ConverterRun::~ConverterRun()
{
    stopTimer();

    if (running)
        runner->stop (stopOnCloseGraceMs);
}

bool ConverterRun::start()
{
    running = runner->launch();

    if (running)
        startTimer (checkEveryMs);

    return running;
}

void ConverterRun::timerCallback()
{
    const auto outcome = runner->checkOutcome (timeLimitMs);
    const auto progressBefore = output.getProgress();
    output.append (runner->readOutput());

    if (const auto progress = output.getProgress(); progress.pagesWritten != progressBefore.pagesWritten
                                                    || progress.pageCount != progressBefore.pageCount)
        if (onProgress != nullptr)
            onProgress (progress);

    if (! outcome)
        return;

    stopTimer();
    running = false;

    if (onFinished != nullptr)
        onFinished ({ *outcome, pagesBefore.pagesWrittenSince(), output.getDamagedPages() });
}
