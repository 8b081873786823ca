/*
 * Sends pending repaints from a timer sixty times a second, but only where the ntdll check finds
 * Wine; elsewhere the timer never starts.
 */
#include "WineRepaints.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

WineRepaints::WineRepaints (juce::Component& windowToRepaint) : window (windowToRepaint)
{
    if (isRunningUnderWine())
        startTimerHz (60);
}

WineRepaints::~WineRepaints()
{
    stopTimer();
}

bool WineRepaints::isRunningUnderWine()
{
#if JUCE_WINDOWS
    // Wine's ntdll exports its version; Windows' own ntdll does not.
    if (auto* ntdll = GetModuleHandleW (L"ntdll.dll"))
        return GetProcAddress (ntdll, "wine_get_version") != nullptr;
#endif
    return false;
}

void WineRepaints::timerCallback()
{
    // Without a peer there is no native window to paint, so the tick does nothing.
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}
