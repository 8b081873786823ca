#pragma once

/**
    Lets the program's windows take drops from X11 drag sources that speak a newer version
    of the drag-and-drop protocol (XDND) than the framework does.

    The framework (7.0.5) ignores an offer whose XdndEnter names a version above its own,
    3, where the protocol has the target take it at the lower of the two. Mutter, which
    hands the drags of Wayland programs (GNOME's file manager among them) to X11 windows,
    always names 5: under GNOME on Wayland no drop would reach the window. From this call
    on, the version in each XdndEnter the program receives is lowered to 3 as the event is
    read from the X server. What versions 4 and 5 add (a proxy window, the outcome in
    XdndFinished) the framework's side of the exchange does not use.

    Call it before the first window is shown. Elsewhere than X11 it does nothing.
*/
namespace NewerDropSources
{
    void accept();
} // namespace NewerDropSources
