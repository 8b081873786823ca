#include "ConverterRun.h"
#include "../pdftopng/src/exit_status.h"

namespace
{
    // Often enough that the end of a run is seen at once, seldom enough to cost nothing.
    constexpr int checkEveryMs = 20;

    // The page count is shown four times a second at most: each change repaints the
    // progress area and the bar, which the converter's cores would otherwise pay for.
    constexpr auto showProgressEvery = std::chrono::milliseconds (250);
} // namespace

bool converterFinished (const ExternalApplicationManager::Outcome& outcome)
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    return outcome.kind == Kind::exited
           && (outcome.exitCode == static_cast<int> (ExitStatus::Success)
               || outcome.exitCode == static_cast<int> (ExitStatus::PagesDamaged));
}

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

    // Only a finished run's pages are used. A failed or stopped one may have met a network
    // share that no longer answers, where listing the folder would hang the window too.
    const auto pages = converterFinished (*outcome) ? pagesBefore.pagesWrittenSince() : juce::Array<juce::File>();

    if (onFinished != nullptr)
        onFinished ({ *outcome, pages, output.getDamagedPages() });
}
