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

ConverterRun::ConverterRun (std::unique_ptr<ExternalApplicationManager> runnerToUse, const juce::File& folder,
                            const juce::String& baseName, const FolderCalls::Answer& folderBefore, int limitMs,
                            FolderWaitLimits folderWaitLimits)
    : runner (std::move (runnerToUse))
    , outputFolder (folder)
    , pagesBefore (folderBefore, baseName)
    , timeLimitMs (limitMs)
    , folderWait (folderWaitLimits)
{
}

ConverterRun::~ConverterRun()
{
    stopTimer();

    if (converterRunning)
        runner->stop (stopOnCloseGraceMs);
}

bool ConverterRun::start()
{
    running = converterRunning = runner->launch();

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
    converterRunning = false;

    // Only a finished run's pages are used. A failed or stopped one may have met a network
    // share that no longer answers, which a listing would wait for in vain.
    if (converterFinished (*outcome))
        listPages (*outcome);
    else
        finish ({ *outcome, {}, output.getDamagedPages() });
}

void ConverterRun::listPages (const ExternalApplicationManager::Outcome& outcome)
{
    listing = std::make_unique<DetachedFolderCall> (FolderCalls::Kind::listFiles, outputFolder);

    listing->onSlow = [this]
    {
        if (onWaitingForFolder != nullptr)
            onWaitingForFolder (outputFolder);
    };

    listing->onAnswer = [this, outcome] (const FolderCalls::Answer& answer) {
        finish ({ outcome, pagesBefore.pagesWrittenSince (answer), output.getDamagedPages() });
    };

    listing->onTimedOut = [this, outcome] { finish ({ outcome, {}, output.getDamagedPages(), false }); };

    listing->start (folderWait.timeLimitMs, folderWait.noticeAfterMs);
}

void ConverterRun::finish (const ConverterRunResult& result)
{
    running = false;

    if (onFinished != nullptr)
        onFinished (result);
}
