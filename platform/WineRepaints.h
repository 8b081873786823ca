#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps a window's pending repaints reaching the screen when the Windows program
    runs under Wine; does nothing anywhere else.

    The framework's Windows windows send their pending repaints only when the display
    reports a vertical blank, and Wine's DXGI does not implement that wait, so after the
    first paint nothing on screen would change (progress messages included). A timer
    sends the pending repaints instead.
*/
class WineRepaints final : private juce::Timer
{
public:
    explicit WineRepaints (juce::Component& window);
    ~WineRepaints() override;

    /** True when this is the Windows program running under Wine. */
    static bool isRunningUnderWine();

private:
    void timerCallback() override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WineRepaints)
};
