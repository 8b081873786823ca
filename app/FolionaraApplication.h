/*
 * Ties the program's life to one main window. When JUCE calls initialise, the object builds the
 * window event helper and then the window; shutdown releases them the other way round. The close
 * button goes through systemRequestedQuit, so closing the window and a quit request from the
 * system take the same path.
 */
#pragma once

#include "../platform/ContentSizeLimits.h"
#include "../platform/IncomingDropMessages.h"
#include "../platform/QueuedWindowEvents.h"
#include "../platform/WineRepaints.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: owns the one main window. */
class FolionaraApplication final : public juce::JUCEApplication
{
public:
    FolionaraApplication() = default;
    ~FolionaraApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The top-level window; its content is the main panel. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name);

        void closeButtonPressed() override;

    private:
        /* Each is handed the window after its DocumentWindow base is built and before the
           constructor's body sets the title bar, content and size. */
        WineRepaints wineRepaints { *this };
        ContentSizeLimits contentSizeLimits { *this };
        IncomingDropMessages::DropPlace dropPlace { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    /* Declared before the window, since members are destroyed in reverse order. */
    std::unique_ptr<QueuedWindowEvents> queuedWindowEvents;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolionaraApplication)
};
