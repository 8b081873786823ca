#pragma once

#include <juce_events/juce_events.h>

/** Lets the message loop run until the condition holds, for at most a minute. */
template <typename Condition>
bool dispatchUntil (Condition condition)
{
    for (int i = 0; i < 6000 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}
