#pragma once

#include "SpawnedProcess.h"

/**
    Opens a web address with the user's default browser, without a shell.

    On Linux it runs xdg-open with the address as its one argument. A launcher that
    fails does so quickly; one still running after a short while has started a browser
    and is left to go on by itself.
*/
class WebBrowser final
{
public:
    WebBrowser() = default;

    /** Returns false when the browser could not be started. */
    bool open (const juce::String& address);

    /** How long to wait for the launcher to report failure. */
    static constexpr int launcherGraceMs = 3000;

private:
    std::unique_ptr<SpawnedProcess> launcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowser)
};
