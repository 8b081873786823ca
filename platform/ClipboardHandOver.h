#pragma once

/**
    Keeps the program's clipboard text alive after the program has ended.

    On X11 the clipboard is served by the program that copied, so its text would go
    with it. At exit, if this program still owns the clipboard and a clipboard manager
    is running, the manager is asked to take a copy (the freedesktop ClipboardManager
    convention) and is served until it confirms or timeoutMs have passed. With no
    manager, or when another program has taken the clipboard since, it returns at once.

    Call it while quitting, after the windows are gone but before the framework closes
    its display connection (JUCEApplication::shutdown() is such a place). Elsewhere than
    X11 the system keeps the clipboard by itself and this does nothing.
*/
namespace ClipboardHandOver
{
    void handToClipboardManager (int timeoutMs = 1500);
} // namespace ClipboardHandOver
