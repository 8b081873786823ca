// The framework declares its X11 types (XWindowSystem) only when this is set before its
// header is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ContentSizeLimits.h"

#include <cmath>

namespace
{
    // Until the window manager has told its frame, the window is looked at this often...
    constexpr int lookForTheFrameEveryMs = 200;

    // ...for this long: a window manager frames a window within a second or so of its being
    // shown or changed, and under none (a bare X server) no frame ever comes.
    constexpr int looksForTheFrame = 25;
} // namespace

ContentSizeLimits::ContentSizeLimits (juce::ResizableWindow& windowToFollow)
    : window (windowToFollow)
{
    window.addComponentListener (this);
    lookForTheFrame();
}

void ContentSizeLimits::lookForTheFrame()
{
    looksLeft = looksForTheFrame;
    startTimer (lookForTheFrameEveryMs);
}

ContentSizeLimits::~ContentSizeLimits()
{
    window.removeComponentListener (this);

    if (auto* peer = window.getPeer(); peer != nullptr && peer->getConstrainer() == &peerLimits)
        peer->setConstrainer (window.getConstrainer());
}

void ContentSizeLimits::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (! update())
        lookForTheFrame();
}

void ContentSizeLimits::componentParentHierarchyChanged (juce::Component&)
{
    // The window may have a new peer.
    componentMovedOrResized (window, false, false);
}

void ContentSizeLimits::timerCallback()
{
    if (update() || --looksLeft <= 0)
        stopTimer();
}

bool ContentSizeLimits::update()
{
    auto* peer = window.getPeer();
    const auto* limits = window.getConstrainer();

    if (peer == nullptr || limits == nullptr)
        return false;

    const auto frame = peer->getFrameSizeIfPresent();

    if (! frame)
        return false;

    // The framework takes the frame, in the window's units, off the limits in the screen's
    // pixels: each limit gets as many units more as make up at least the frame.
    const auto scale = peer->getPlatformScaleFactor();
    const auto extra = [scale] (int frameUnits) { return (int) std::ceil (frameUnits / scale); };
    const auto width = extra ((*frame).getLeftAndRight());
    const auto height = extra ((*frame).getTopAndBottom());

    const auto unchanged = peer->getConstrainer() == &peerLimits
                           && peerLimits.getMinimumWidth() == limits->getMinimumWidth() + width
                           && peerLimits.getMinimumHeight() == limits->getMinimumHeight() + height
                           && peerLimits.getMaximumWidth() == limits->getMaximumWidth() + width
                           && peerLimits.getMaximumHeight() == limits->getMaximumHeight() + height;

    if (unchanged)
        return true;

    peerLimits.setSizeLimits (limits->getMinimumWidth() + width, limits->getMinimumHeight() + height,
                              limits->getMaximumWidth() + width, limits->getMaximumHeight() + height);
    peer->setConstrainer (&peerLimits);

    // Written now: the framework writes them again only at the next ConfigureNotify.
    juce::XWindowSystem::getInstance()->updateConstraints (
        static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));
    return true;
}
