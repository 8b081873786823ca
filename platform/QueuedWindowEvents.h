#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/**
    Sees that window events the program has already received are handled without waiting
    for more to arrive.

    The framework (7.0.5, 8.0.6) handles X11 events when the X server's connection becomes
    readable. Its own calls that wait for a reply from the server (the pointer's place,
    asked several times a second) read whatever events came with it into Xlib's queue, and
    those then wait for the next event to make the connection readable again. Under GNOME on
    Wayland, where other programs talk Wayland and the X connection is quiet, a drop from a
    file manager waited so until the pointer next moved over the window, and the file
    manager with it.

    While one lives, a timer looks a few times a second at the events Xlib holds; when some
    wait, it sends one small message of its own through the server, whose arrival has the
    framework handle all of them. Elsewhere than X11 it does nothing. Make it on the message
    thread after the framework is running, and destroy it there before it stops.
*/
class QueuedWindowEvents final
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents();

    QueuedWindowEvents (const QueuedWindowEvents&) = delete;
    QueuedWindowEvents& operator= (const QueuedWindowEvents&) = delete;

    /** How often the queue is looked at. */
    static constexpr int lookEveryMs = 50;

private:
    class Waker;
    std::unique_ptr<Waker> waker;
};
