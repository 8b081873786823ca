#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../conversion/ConversionPaths.h"
#include "../conversion/ConverterRun.h"
#include "../platform/FileManager.h"
#include "../platform/WebBrowser.h"

struct UserMessage;

/**
    The program's only panel: the drop target for a PDF, the home of the progress
    messages and of the "View license" and "Help..." buttons.
*/
class MainGUI final : public juce::Component, public juce::FileDragAndDropTarget, public juce::Button::Listener
{
public:
    MainGUI();
    ~MainGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void buttonClicked (juce::Button* button) override;

    /** Shows a title, an empty line and a body in the progress area. */
    void showMessage (juce::String title, juce::String body);

    /** Starts converting one dropped PDF into page images; when the converter has
        finished, the template goes on the clipboard. Returns at once: the folder calls
        are made off the message thread and the conversion is watched from the message
        loop. */
    void convertPdf (juce::String pdfPath);

    /** True from a drop until its conversion has ended; no other drop is taken meanwhile. */
    bool isConverting() const noexcept;

    /** Puts the ChordPro template for the page images on the clipboard and says so. */
    void createChordProTemplate (const juce::Array<juce::File>& files);

    /** Changes how long a conversion may run before the converter is stopped. */
    void setConversionTimeLimit (int milliseconds) noexcept { conversionTimeLimitMs = milliseconds; }

    /** Changes how long a folder call is waited for, and when the user is told. */
    void setFolderWaitLimits (FolderWaitLimits limits) noexcept { folderWait = limits; }

private:
    void showBrowserWarning();
    void show (const UserMessage& message);
    void showProgress (int pagesWritten, int pageCount);
    void showWaitingForFolder (const juce::File& folder);
    void callFolder (FolderCalls::Kind kind, const juce::File& target, const juce::File& folderNamed,
                     std::function<void (const FolderCalls::Answer&)> onAnswer);
    void converterChecked (const juce::String& pdfPath, const juce::String& converter);
    void outputFolderMade (const ConversionPaths& paths, const juce::StringArray& commandLine);
    void startConverter (const ConversionPaths& paths, const juce::StringArray& commandLine,
                         const FolderCalls::Answer& folderBefore);
    void conversionFinished (const ConverterRunResult& result);

    std::unique_ptr<juce::Label> labelDropHint;
    std::unique_ptr<juce::TextEditor> teProgress;
    std::unique_ptr<juce::Label> labelProgressCaption;
    std::unique_ptr<juce::Label> labelMakerNotice;
    std::unique_ptr<juce::TextButton> btnLicense;
    std::unique_ptr<juce::Label> labelConverterCredit;
    std::unique_ptr<juce::Component> pnlLogo;
    std::unique_ptr<juce::TextButton> btnAbout;
    std::unique_ptr<juce::ProgressBar> progressBar;
    double progress = -1.0;                         // shown by progressBar; negative while the page count is unknown
    std::unique_ptr<DetachedFolderCall> folderCall; // the drop's folder call under way
    std::unique_ptr<ConverterRun> conversion;
    bool showingLoadingMessage = false; // the page count goes under it while it is shown
    bool showingFolderWait = false;     // the loading message comes back when the folder answers

    int conversionTimeLimitMs = defaultConversionTimeLimitMs;
    FolderWaitLimits folderWait;
    FileManager fileManager;
    WebBrowser webBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUI)
};
