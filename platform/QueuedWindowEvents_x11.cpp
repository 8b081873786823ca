// The framework declares its X11 types (XWindowSystem) only when this is set before its
// header is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QueuedWindowEvents::Waker final : private juce::Timer
{
public:
    explicit Waker (::Display* connection) : display (connection)
    {
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // A window of its own, never shown, that nothing else sends to: the framework
        // passes over its messages.
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        window = x->xCreateWindow (display, x->xRootWindow (display, x->xDefaultScreen (display)), -1, -1, 1, 1, 0, 0,
                                   InputOnly, nullptr, CWOverrideRedirect, &attributes);
        wake = x->xInternAtom (display, "_CANTAPLEX_EVENTS_WAITING", False);
        startTimer (lookEveryMs);
    }

    ~Waker() override
    {
        stopTimer();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow (display, window);
    }

    JUCE_DECLARE_NON_COPYABLE (Waker)

private:
    void timerCallback() override
    {
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // Only what Xlib already holds: this reads nothing from the server.
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return;

        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = wake;
        message.xclient.format = 32;
        x->xSendEvent (display, window, False, NoEventMask, &message);
        x->xFlush (display);
    }

    ::Display* const display;
    ::Window window = None;
    Atom wake = None;
};

QueuedWindowEvents::QueuedWindowEvents()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        waker = std::make_unique<Waker> (display);
}

QueuedWindowEvents::~QueuedWindowEvents() = default;
