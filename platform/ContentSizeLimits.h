#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps a resizable window's content within the window's size limits under an X11
    window manager; does nothing elsewhere.

    The framework (7.0.5) takes the window manager's frame off the limits when it
    writes them into WM_NORMAL_HINTS, which are meant for the content alone: under
    xfwm4 a window limited to 460 x 400 could be shrunk to 450 x 366. Once the frame is
    known, the window's native peer is given limits larger by the frame, so that what
    the framework writes is the limits as they were set, and they are written at once.
*/
class ContentSizeLimits final : private juce::ComponentListener, private juce::Timer
{
public:
    /** Follows the window's own limits (ResizableWindow::setResizeLimits) from now on. */
    explicit ContentSizeLimits (juce::ResizableWindow& window);
    ~ContentSizeLimits() override;

    /** True while the window is looked at for its frame, which stops once the frame is
        known, or after five seconds without one (no window manager). */
    bool isLookingForTheFrame() const { return isTimerRunning(); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    /** Gives the peer its limits once its frame is known; true when they are in place. */
    bool update();
    void lookForTheFrame();

    juce::ResizableWindow& window;
    juce::ComponentBoundsConstrainer peerLimits;
    int looksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentSizeLimits)
};
