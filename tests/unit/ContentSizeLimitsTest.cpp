#include "../../platform/ContentSizeLimits.h"
#include "DispatchUntil.h"

#include <gtest/gtest.h>

TEST (ContentSizeLimits, StopsLookingForAFrameThatNeverComes)
{
    // The tests' X server has no window manager, so no frame is ever told.
    juce::DocumentWindow window ("limits", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    window.setResizeLimits (200, 150, 1000, 1000);
    window.centreWithSize (300, 200);
    window.setVisible (true);

    ContentSizeLimits limits (window);
    EXPECT_TRUE (limits.isLookingForTheFrame());
    EXPECT_TRUE (dispatchUntil ([&] { return ! limits.isLookingForTheFrame(); })) << "it looks for ever";

    // A change of size is worth another look, which also ends.
    window.setSize (400, 300);
    EXPECT_TRUE (limits.isLookingForTheFrame());
    EXPECT_TRUE (dispatchUntil ([&] { return ! limits.isLookingForTheFrame(); }));
}
