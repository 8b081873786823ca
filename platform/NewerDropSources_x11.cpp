// The framework declares its X11 types (XWindowSystem) only when this is set before its
// header is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NewerDropSources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
    // Xlib's hook that turns an event as the server sent it into an XEvent (XESetWireToEvent,
    // declared in Xlib's internal header only); the wire event is not looked at here.
    using WireToEvent = Bool (*) (Display*, XEvent*, void*);
    using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);

    constexpr long frameworkVersion = 3;

    WireToEvent readClientMessage = nullptr;
    Atom xdndEnter = None;

    // Runs inside Xlib with the display locked: it may not call Xlib.
    Bool readLoweringDropVersion (Display* display, XEvent* event, void* wire)
    {
        if (readClientMessage (display, event, wire) == False)
            return False;

        auto& message = event->xclient;

        if (message.message_type == xdndEnter && message.format == 32
            && ((message.data.l[1] >> 24) & 0xff) > frameworkVersion)
            message.data.l[1] = (message.data.l[1] & 0xffffff) | (frameworkVersion << 24);

        return True;
    }
} // namespace

void NewerDropSources::accept()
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
        xdndEnter = juce::X11Symbols::getInstance()->xInternAtom (display, "XdndEnter", False);
        readClientMessage = setWireToEvent (display, ClientMessage, readLoweringDropVersion);
    }

    dlclose (xlib);
}
