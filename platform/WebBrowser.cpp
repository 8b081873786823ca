#include "WebBrowser.h"

WebBrowser::~WebBrowser()
{
    stopTimer();
}

bool WebBrowser::open (const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    // A launcher still running from an earlier click goes on by itself.
    launcher = std::make_unique<SpawnedProcess>();

    if (! launcher->start ({ "xdg-open", address }))
        return false;

    startTimer (100);
    return true;
#else
    return juce::URL (address).launchInDefaultBrowser();
#endif
}

void WebBrowser::timerCallback()
{
    if (launcher->poll() == SpawnedProcess::State::running)
        return;

    stopTimer();

    if (! launcher->succeeded() && onFailure)
        onFailure();
}
