#include "WebBrowser.h"

bool WebBrowser::open (const juce::String& address)
{
#if JUCE_LINUX || JUCE_BSD
    launcher = std::make_unique<SpawnedProcess>();

    if (! launcher->start ({ "xdg-open", address }))
        return false;

    if (! launcher->waitForExit (launcherGraceMs))
        return true;

    return launcher->getState() == SpawnedProcess::State::exited && launcher->getExitCode() == 0;
#else
    return juce::URL (address).launchInDefaultBrowser();
#endif
}
