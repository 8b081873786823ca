#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../conversion/ConversionTimeLimit.h"
#include "../platform/FileManager.h"
#include "../platform/WebBrowser.h"

class ConverterRun;
struct ConverterRunResult;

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
        finished, the template goes on the clipboard. Returns at once: the conversion
        is watched from the message loop. */
    void convertPdf (juce::String pdfPath);

    /** True while a conversion runs; no other drop is taken meanwhile. */
    bool isConverting() const noexcept;

    /** The converter's full path, or an empty string when it is not there. */
    juce::String getConverterPath();

    /** Puts the ChordPro template for the page images on the clipboard and says so. */
    void createChordProTemplate (const juce::Array<juce::File>& files);

    /** Changes how long a conversion may run before the converter is stopped. */
    void setConversionTimeLimit (int milliseconds) noexcept { conversionTimeLimitMs = milliseconds; }

private:
    void showBrowserWarning();
    void showProgress (int pagesWritten, int pageCount);
    void conversionFinished (const ConverterRunResult& result);

    juce::String converterPath;

    std::unique_ptr<juce::Label> labelDropHint;
    std::unique_ptr<juce::TextEditor> teProgress;
    std::unique_ptr<juce::Label> labelProgressCaption;
    std::unique_ptr<juce::Label> labelMakerNotice;
    std::unique_ptr<juce::TextButton> btnLicense;
    std::unique_ptr<juce::Label> labelConverterCredit;
    std::unique_ptr<juce::Component> pnlLogo;
    std::unique_ptr<juce::TextButton> btnAbout;
    std::unique_ptr<juce::ProgressBar> progressBar;
    double progress = -1.0; // shown by progressBar; negative while the page count is unknown
    std::unique_ptr<ConverterRun> conversion;
    bool showingLoadingMessage = false; // the page count goes under it while it is shown

    int conversionTimeLimitMs = defaultConversionTimeLimitMs;
    FileManager fileManager;
    WebBrowser webBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUI)
};
