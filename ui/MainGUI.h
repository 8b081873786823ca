#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../conversion/ConversionTimeLimit.h"
#include "../platform/FileManager.h"
#include "../platform/WebBrowser.h"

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

    /** Shows a title, an empty line and a body in the progress area, and lets the
        window repaint for 100 ms before the caller goes on. */
    void showMessage (juce::String title, juce::String body);

    /** Converts one dropped PDF into page images and puts the template on the clipboard. */
    void convertPdf (juce::String pdfPath);

    /** The converter's full path, or an empty string when it is not there. */
    juce::String getConverterPath();

    /** Puts the ChordPro template for the page images on the clipboard and says so. */
    void createChordProTemplate (const juce::Array<juce::File>& files);

    /** Changes how long a conversion may run before the converter is stopped. */
    void setConversionTimeLimit (int milliseconds) noexcept { conversionTimeLimitMs = milliseconds; }

private:
    void showBrowserWarning();

    juce::String converterPath;

    std::unique_ptr<juce::Label> labelDropHint;
    std::unique_ptr<juce::TextEditor> teProgress;
    std::unique_ptr<juce::Label> labelProgressCaption;
    std::unique_ptr<juce::Label> labelMakerNotice;
    std::unique_ptr<juce::TextButton> btnLicense;
    std::unique_ptr<juce::Label> labelConverterCredit;
    std::unique_ptr<juce::Component> pnlLogo;
    std::unique_ptr<juce::TextButton> btnAbout;

    int conversionTimeLimitMs = defaultConversionTimeLimitMs;
    FileManager fileManager;
    WebBrowser webBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUI)
};
