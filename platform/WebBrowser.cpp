#include "WebBrowser.h"

bool WebBrowser::open (const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    // A launcher still running from an earlier click goes on by itself.
    launcher = std::make_unique<WatchedProcess> (
        [this]
        {
            if (onFailure)
                onFailure();
        });

    return launcher->start ({ "xdg-open", address });
#else
    // The shell may take long to hand the address over, so it is asked off the message thread.
    shellRequests.post ([address] { return juce::URL (address).launchInDefaultBrowser(); },
                        [this]
                        {
                            if (onFailure)
                                onFailure();
                        });
    return true;
#endif
}
