#include "FolionaraApplication.h"
#include "../platform/ClipboardHandOver.h"
#include "../platform/IncomingDropMessages.h"
#include "../platform/SpawnedProcess.h"
#include "../ui/MainGUI.h"

#include <EmbeddedResources.h>

FolionaraApplication::~FolionaraApplication()
{
    mainWindow = nullptr;
}

const juce::String FolionaraApplication::getApplicationName()
{
    return "Cantaplex";
}

const juce::String FolionaraApplication::getApplicationVersion()
{
    return CANTAPLEX_VERSION;
}

bool FolionaraApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void FolionaraApplication::initialise (const juce::String&)
{
    // Before any helper or converter is started: their exit statuses tell how they ended.
    SpawnedProcess::restoreDefaultChildSignal();
    // Drops from Wayland programs reach the window through the compositor's XDND bridge.
    IncomingDropMessages::mend();
    // ...and are taken when they come, not at the pointer's next move.
    queuedWindowEvents = std::make_unique<QueuedWindowEvents>();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void FolionaraApplication::shutdown()
{
    mainWindow = nullptr;
    queuedWindowEvents = nullptr;

    // The template a drop put on the clipboard should still paste once the program is gone.
    ClipboardHandOver::handToClipboardManager();
}

void FolionaraApplication::anotherInstanceStarted (const juce::String&) {}

void FolionaraApplication::systemRequestedQuit()
{
    quit();
}

FolionaraApplication::MainWindow::MainWindow (juce::String name)
    : DocumentWindow (
        name,
        juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainGUI(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setResizeLimits (getWidth(), getHeight(), 16384, 16384);
    setVisible (true);

    // Windows takes the icon from the program file's resources; elsewhere the
    // window is given it directly.
#if ! JUCE_WINDOWS
    if (auto* peer = getPeer())
        peer->setIcon (
            juce::ImageCache::getFromMemory (EmbeddedResources::icon256_png, EmbeddedResources::icon256_pngSize));
#endif
}

void FolionaraApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
