#include "ConverterRun.h"

namespace
{
    // Often enough that the end of a run is seen at once, seldom enough to cost nothing.
    constexpr int checkEveryMs = 20;

    // The page count is shown four times a second at most: each change repaints the
    // progress area and the bar, which the converter's cores would otherwise pay for.
    constexpr auto showProgressEvery = std::chrono::milliseconds (250);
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
    output.append (runner->readOutput());

    const auto progress = output.getProgress();
    const auto now = std::chrono::steady_clock::now();

    if ((progress.pagesWritten != progressShown.pagesWritten || progress.pageCount != progressShown.pageCount)
        && (! progressShownAt || now - *progressShownAt >= showProgressEvery))
    {
        progressShown = progress;
        progressShownAt = now;

        if (onProgress != nullptr)
            onProgress (progress);
    }

    if (! outcome)
        return;

    stopTimer();
    running = false;

    if (onFinished != nullptr)
        onFinished ({ *outcome, pagesBefore.pagesWrittenSince(), output.getDamagedPages() });
}
