#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Mends, as they are read from the X server, two kinds of drag-and-drop (XDND) messages
    that the framework (7.0.5) would mishandle, so that the program's windows take drops from
    the programs of a Wayland session, whose drags mutter hands to X11 windows.

    - A newer version: the framework ignores an offer whose XdndEnter names a version above
      its own, 3, where the protocol has the target take it at the lower of the two. Mutter
      always names 5: under GNOME on Wayland no drop would reach the window. The version in
      each XdndEnter is lowered to 3. What versions 4 and 5 add (a proxy window, the outcome
      in XdndFinished) the framework's side of the exchange does not use.
    - A leave after the drop: mutter sends XdndLeave right after XdndDrop, which the
      protocol does not allow (the source waits for XdndFinished). Where the window does not
      have the dragged data yet at the drop (an answer to an earlier request came empty: a
      GTK 3 program gives up a transfer when the next is asked for), the framework asks for
      it and would take the leave for the end of the exchange: the data came, nothing was
      dropped, and the dragging program was never told. Such a leave is not passed on.
    - Late answers: after the drop, the framework takes the first answer to any of its
      requests for the data (it asks at every move until it has some) for the drop's data,
      and a late answer to an earlier request may be the empty one of a transfer given up.
      After a drop, only the answer to the request made at the drop is passed on: it carries
      the drop's time.
    - A drop with no position: when the pointer enters the window and the button is released
      before it moves there, mutter sends XdndEnter and XdndDrop with no XdndPosition between.
      The framework then takes a place from the XdndEnter's type slots (0, 0 from mutter: the
      screen's corner), drops on no component and loses the drop. Where the XdndEnter lists
      its types in XdndTypeList (as mutter's does; the slots are not needed then), the place
      the framework reads there is the centre of the window that DropPlace follows.

    Call it before the first window is shown. Elsewhere than X11 it does nothing.
*/
namespace IncomingDropMessages
{
    void mend();

    /** While it lives, a drop that comes with no position lands in the middle of this window
        (the program has one window that takes drops). Elsewhere than X11 it does nothing. */
    class DropPlace final : private juce::ComponentListener
    {
    public:
        explicit DropPlace (juce::Component& window);
        ~DropPlace() override;

        DropPlace (const DropPlace&) = delete;
        DropPlace& operator= (const DropPlace&) = delete;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override;

        juce::Component& window;
    };
} // namespace IncomingDropMessages
