#pragma once

#include "ShellRequestQueue.h"
#include "WatchedProcess.h"

/**
    Opens a web address with the user's default browser, without a shell, and without
    making the caller wait.

    On Linux it runs xdg-open with the address as its one argument. The generic xdg-open
    runs the browser in the foreground, so the launcher may live as long as the browser:
    it is watched, and onFailure is called whenever it reports that it could not open
    the page. On Windows the shell is asked on a thread of its own (ShellRequestQueue),
    and onFailure is called when it refuses the address.
*/
class WebBrowser final
{
public:
    WebBrowser() = default;

    /** Starts opening the address. Returns false when no launcher could be started; on
        Windows every failure is reported through onFailure instead. */
    bool open (const juce::String& address);

    /** Called on the message thread when a launcher that did start reports failure. */
    std::function<void()> onFailure;

private:
    std::unique_ptr<WatchedProcess> launcher;
    ShellRequestQueue shellRequests; // declared last, so it is closed before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowser)
};
