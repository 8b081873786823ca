// The framework declares its X11 types (XWindowSystem) only when this is set before its
// header is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "IncomingDropMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include <dlfcn.h>

namespace
{
    // Xlib's hook that turns an event as the server sent it into an XEvent (XESetWireToEvent,
    // declared in Xlib's internal header only); the wire event is not looked at here. An
    // event for which it answers False is not queued.
    using WireToEvent = Bool (*) (Display*, XEvent*, void*);
    using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);

    constexpr long frameworkVersion = 3;

    WireToEvent readClientMessage = nullptr, readSelectionNotify = nullptr;
    Atom xdndEnter = None, xdndDrop = None, xdndLeave = None, xdndSelection = None;

    // The exchange that has had its drop: the target window, the source's window and the
    // drop's time, which the framework's request for the data at the drop carries. One drag
    // at a time reaches the program.
    ::Window droppedOn = None, droppedFrom = None;
    Time dropTime = CurrentTime;

    // The centre of the window that takes drops, in the screen's pixels, as an XdndPosition
    // packs it (x << 16 | y); negative while no window is followed. Set on the message
    // thread, read wherever Xlib reads events.
    std::atomic<long> dropPlace { -1 };

    void forgetTheDrop()
    {
        droppedOn = droppedFrom = None;
        dropTime = CurrentTime;
    }

    // Runs inside Xlib with the display locked: it may not call Xlib.
    Bool readMendingDropMessages (Display* display, XEvent* event, void* wire)
    {
        if (readClientMessage (display, event, wire) == False)
            return False;

        auto& message = event->xclient;

        if (message.format != 32)
            return True;

        const auto source = (::Window) message.data.l[0];

        if (message.message_type == xdndEnter)
        {
            forgetTheDrop();

            if (((message.data.l[1] >> 24) & 0xff) > frameworkVersion)
                message.data.l[1] = (message.data.l[1] & 0xffffff) | (frameworkVersion << 24);

            // Types in XdndTypeList: the framework reads them there, and its first place from
            // the first type's slot.
            if (const auto place = dropPlace.load(); (message.data.l[1] & 1) != 0 && place >= 0)
                message.data.l[2] = place;
        }
        else if (message.message_type == xdndDrop)
        {
            droppedOn = message.window;
            droppedFrom = source;
            dropTime = (Time) message.data.l[2];
        }
        else if (message.message_type == xdndLeave && message.window == droppedOn && source == droppedFrom)
        {
            return False;
        }

        return True;
    }

    // After the drop, the window takes only the answer to the request for the data it made
    // at the drop: the framework would take a late answer to an earlier one (empty when the
    // source gave that transfer up) for the drop's data.
    Bool readMendingDataAnswers (Display* display, XEvent* event, void* wire)
    {
        if (readSelectionNotify (display, event, wire) == False)
            return False;

        const auto& answer = event->xselection;

        return answer.requestor != droppedOn || droppedOn == None || answer.selection != xdndSelection
               || answer.time == dropTime;
    }
} // namespace

void IncomingDropMessages::mend()
{
    if (readClientMessage != nullptr)
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    // The framework has loaded Xlib already (it opens it at run time, as this does).
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (display == nullptr || xlib == nullptr)
        return;

    const auto setWireToEvent = reinterpret_cast<SetWireToEvent> (dlsym (xlib, "XESetWireToEvent"));

    if (setWireToEvent != nullptr)
    {
        auto* x = juce::X11Symbols::getInstance();
        xdndEnter = x->xInternAtom (display, "XdndEnter", False);
        xdndDrop = x->xInternAtom (display, "XdndDrop", False);
        xdndLeave = x->xInternAtom (display, "XdndLeave", False);
        xdndSelection = x->xInternAtom (display, "XdndSelection", False);
        readClientMessage = setWireToEvent (display, ClientMessage, readMendingDropMessages);
        readSelectionNotify = setWireToEvent (display, SelectionNotify, readMendingDataAnswers);
    }

    dlclose (xlib);
}

IncomingDropMessages::DropPlace::DropPlace (juce::Component& followed) : window (followed)
{
    window.addComponentListener (this);
    componentMovedOrResized (window, true, true);
}

IncomingDropMessages::DropPlace::~DropPlace()
{
    window.removeComponentListener (this);
    dropPlace = -1;
}

void IncomingDropMessages::DropPlace::componentMovedOrResized (juce::Component&, bool, bool)
{
    const auto centre = juce::Desktop::getInstance().getDisplays().logicalToPhysical (
        window.getScreenBounds().getCentre());

    dropPlace = centre.x >= 0 && centre.y >= 0 ? ((long) (centre.x & 0xffff) << 16) | (long) (centre.y & 0xffff) : -1;
}
