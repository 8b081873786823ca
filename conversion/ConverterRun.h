#pragma once

#include "../platform/DetachedFolderCall.h"
#include "ConverterOutput.h"
#include "ExternalApplicationManager.h"
#include "PageImages.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <optional>

/** True when the converter ended by itself having written every page it could: with
    status 0, or with 5 when some pages were damaged. */
bool converterFinished (const ExternalApplicationManager::Outcome& outcome);

/** How a converter run ended and what it left. */
struct ConverterRunResult
{
    ExternalApplicationManager::Outcome outcome;
    juce::Array<juce::File> pages; /**< the page images this run wrote, sorted; listed only when
                                        the converter finished (none for a failed run) */
    juce::Array<int> damagedPages; /**< pages the converter named as damaged */
    bool folderAnswered = true;    /**< false when the output folder was not listed within the
                                        folder time limit (no pages then) */
};

/** How long the folder calls of a conversion are waited for. */
struct FolderWaitLimits
{
    int timeLimitMs = defaultFolderWaitLimitMs; /**< given up after this */
    int noticeAfterMs = folderWaitNoticeMs;     /**< the user is told what waits after this */
};

/**
    One run of the converter, watched from the message loop: the message thread stays
    free to paint and answer the user while the converter works, and hears of its
    progress and its end through callbacks on that thread. When the converter has
    finished, the output folder is listed off the message thread (DetachedFolderCall).
    Destroying a run that has not ended stops the converter politely (it removes its
    temporary files), and gives up a listing still waiting.
*/
class ConverterRun final : private juce::Timer
{
public:
    /** Takes the runner with its program and arguments set, the folder and base name of
        the page images it will write, and the page images that were there before. */
    ConverterRun (std::unique_ptr<ExternalApplicationManager> runner, const juce::File& outputFolder,
                  const juce::String& baseName, const FolderCalls::Answer& folderBefore, int timeLimitMs,
                  FolderWaitLimits folderWait = {});
    ~ConverterRun() override;

    /** Starts the converter; false when it could not be started (nothing is called back then). */
    bool start();

    /** True until the run has ended, its pages listed included. */
    bool isRunning() const noexcept { return running; }

    const juce::File& getOutputFolder() const noexcept { return outputFolder; }

    /** Called when the converter reports more pages written, four times a second at most. */
    std::function<void (ConverterOutput::Progress)> onProgress;

    /** Called when the output folder has kept the listing waiting for a while. */
    std::function<void (const juce::File& folder)> onWaitingForFolder;

    /** Called once when the run has ended; the run may be destroyed afterwards, not from here. */
    std::function<void (const ConverterRunResult&)> onFinished;

    /** How long a converter stopped by closing the window gets to clean up. */
    static constexpr int stopOnCloseGraceMs = 700;

private:
    void timerCallback() override;
    void listPages (const ExternalApplicationManager::Outcome& outcome);
    void finish (const ConverterRunResult& result);

    std::unique_ptr<ExternalApplicationManager> runner;
    const juce::File outputFolder;
    const PageImageSnapshot pagesBefore;
    const int timeLimitMs;
    const FolderWaitLimits folderWait;
    ConverterOutput output;
    ConverterOutput::Progress progressShown;
    std::optional<std::chrono::steady_clock::time_point> progressShownAt;
    std::unique_ptr<DetachedFolderCall> listing;
    bool running = false, converterRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConverterRun)
};
