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
    return juce::URL (address).launchInDefaultBrowser();
#endif
}
