#pragma once

#include "WatchedProcess.h"

/**
    Opens a web address with the user's default browser, without a shell, and without
    making the caller wait.

    On Linux it runs xdg-open with the address as its one argument. The generic xdg-open
    runs the browser in the foreground, so the launcher may live as long as the browser:
    it is watched, and onFailure is called whenever it reports that it could not open
    the page.
*/
class WebBrowser final
{
public:
    WebBrowser() = default;

    /** Starts opening the address. Returns false when no launcher could be started. */
    bool open (const juce::String& address);

    /** Called on the message thread when a launcher that did start reports failure. */
    std::function<void()> onFailure;

private:
    std::unique_ptr<WatchedProcess> launcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowser)
};
