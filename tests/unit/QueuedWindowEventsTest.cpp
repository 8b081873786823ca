// Before Xlib's headers, whose macros (None, Bool) its templates would meet.
#include <gtest/gtest.h>

// The framework's X11 types (XWindowSystem) are declared only when this is set first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "../../platform/QueuedWindowEvents.h"
#include "DispatchUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    int eventsXlibHolds (::Display* display)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return XEventsQueued (display, QueuedAlready);
    }

    // An event for the window, read into Xlib's queue by a call that waits for the server's
    // reply, as the framework's own calls do: the connection is left with nothing to read.
    void leaveAnEventInXlibsQueue (::Display* display, ::Window window)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom (display, "_CANTAPLEX_TEST_QUEUED", False);
        message.xclient.format = 32;
        XSendEvent (display, window, False, NoEventMask, &message);
        XSync (display, False);
    }
} // namespace

TEST (QueuedWindowEvents, EventsAlreadyReadAreHandledWithoutAnotherArriving)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    juce::Component window;
    window.setBounds (0, 0, 50, 50);
    window.addToDesktop (0);
    const auto windowId = (::Window) window.getPeer()->getNativeHandle();

    QueuedWindowEvents queuedWindowEvents;
    dispatchUntil ([&] { return eventsXlibHolds (display) == 0; });

    leaveAnEventInXlibsQueue (display, windowId);
    ASSERT_GT (eventsXlibHolds (display), 0);

    EXPECT_TRUE (dispatchUntil ([&] { return eventsXlibHolds (display) == 0; }))
        << "the event waits in Xlib's queue until another arrives";
}
