/*
 * Holds on to the window and otherwise leaves it alone: no listener is registered and no timer
 * started, and update() reports success at once.
 */
#include "ContentSizeLimits.h"

// Windows' own frame is counted right by the framework.

ContentSizeLimits::ContentSizeLimits (juce::ResizableWindow& windowToFollow)
    : window (windowToFollow)
{
}

ContentSizeLimits::~ContentSizeLimits() = default;

void ContentSizeLimits::componentMovedOrResized (juce::Component&, bool, bool) {}

void ContentSizeLimits::componentParentHierarchyChanged (juce::Component&) {}

void ContentSizeLimits::timerCallback() {}

void ContentSizeLimits::lookForTheFrame() {}

bool ContentSizeLimits::update()
{
    return true;
}
