#pragma once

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
};

/**
    One run of the converter, watched from the message loop: the message thread stays
    free to paint and answer the user while the converter works, and hears of its
    progress and its end through callbacks on that thread. Destroying a run that has
    not ended stops the converter politely (it removes its temporary files).
*/
class ConverterRun final : private juce::Timer
{
public:
    /** Takes the runner with its program and arguments set, and the folder and base
        name of the page images it will write. */
    ConverterRun (std::unique_ptr<ExternalApplicationManager> runner, const juce::File& outputFolder,
                  const juce::String& baseName, int timeLimitMs);
    ~ConverterRun() override;

    /** Starts the converter; false when it could not be started (nothing is called back then). */
    bool start();

    bool isRunning() const noexcept { return running; }

    /** Called when the converter reports more pages written, four times a second at most. */
    std::function<void (ConverterOutput::Progress)> onProgress;

    /** Called once when the run has ended; the run may be destroyed afterwards, not from here. */
    std::function<void (const ConverterRunResult&)> onFinished;

    /** How long a converter stopped by closing the window gets to clean up. */
    static constexpr int stopOnCloseGraceMs = 700;

private:
    void timerCallback() override;

    std::unique_ptr<ExternalApplicationManager> runner;
    const PageImageSnapshot pagesBefore;
    const int timeLimitMs;
    ConverterOutput output;
    ConverterOutput::Progress progressShown;
    std::optional<std::chrono::steady_clock::time_point> progressShownAt;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConverterRun)
};
