#include "MainGUI.h"
#include "PanelTexts.h"
#include "../conversion/ConverterRun.h"

#include <EmbeddedResources.h>

namespace
{
    const juce::Colour panelBackground (0xff363636);

    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (name, juce::translate (text));
        // A label starts with the framework's plain 15-point font: taken from there, since the
        // constructors that take a height are deprecated in JUCE 8, whose options JUCE 7 lacks.
        label->setFont (label->getFont().withHeight (15.0f).withTypefaceStyle ("Regular"));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        return label;
    }

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, const juce::String& text)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (juce::translate (text));
        return button;
    }
} // namespace

MainGUI::MainGUI()
{
    labelDropHint = makeLabel ("new label", PanelTexts::dropHint);
    addAndMakeVisible (labelDropHint.get());
    labelDropHint->setBounds (4, 112, 444, 24);

    teProgress = std::make_unique<juce::TextEditor> ("teProgress");
    addAndMakeVisible (teProgress.get());
    teProgress->setMultiLine (true, true);
    teProgress->setReturnKeyStartsNewLine (false);
    teProgress->setReadOnly (true);
    teProgress->setScrollbarsShown (true);
    teProgress->setCaretVisible (false);
    teProgress->setPopupMenuEnabled (false);
    teProgress->setText ({}, true);

    labelProgressCaption = makeLabel ("new label", PanelTexts::progressCaption);
    addAndMakeVisible (labelProgressCaption.get());
    labelProgressCaption->setBounds (4, 139, 150, 24);

    labelMakerNotice = makeLabel ("labelLocation", PanelTexts::makerNotice);
    addAndMakeVisible (labelMakerNotice.get());

    btnLicense = makeButton ("btnLicense", "View license");
    addAndMakeVisible (btnLicense.get());
    btnLicense->addListener (this);

    labelConverterCredit = makeLabel ("labelLocation", PanelTexts::converterCredit);
    addAndMakeVisible (labelConverterCredit.get());

    pnlLogo = std::make_unique<juce::Component> ("pnlLogo");
    addAndMakeVisible (pnlLogo.get());

    btnAbout = makeButton ("btnAbout", "Help...");
    addAndMakeVisible (btnAbout.get());
    btnAbout->addListener (this);

    // Shown under the messages while a conversion runs.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addChildComponent (progressBar.get());

    // The browser's launcher may report failure long after the click.
    webBrowser.onFailure = [this] { showBrowserWarning(); };

    setSize (460, 400);
}

MainGUI::~MainGUI()
{
    // A folder call still waiting is given up and a conversion still running is stopped
    // first; then the children go, in the order they were made.
    folderCall = nullptr;
    conversion = nullptr;
    labelDropHint = nullptr;
    teProgress = nullptr;
    labelProgressCaption = nullptr;
    labelMakerNotice = nullptr;
    btnLicense = nullptr;
    labelConverterCredit = nullptr;
    pnlLogo = nullptr;
    btnAbout = nullptr;
    progressBar = nullptr;
}

void MainGUI::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);

    g.setColour (juce::Colours::aliceblue);
    g.fillRect (12, 108, getWidth() - 22, 1);

    // The image cache keeps the decoded logo, so repeated paints decode it once.
    const auto logo =
        juce::ImageCache::getFromMemory (EmbeddedResources::folionara_png, EmbeddedResources::folionara_pngSize);
    g.drawImageWithin (logo, pnlLogo->getX(), pnlLogo->getY(), pnlLogo->getWidth(), pnlLogo->getHeight(),
                       juce::RectanglePlacement::centred, false);
}

void MainGUI::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    teProgress->setBounds (4, 170, w - 14, h - 240);
    progressBar->setBounds (teProgress->getBounds().removeFromBottom (30).reduced (8, 5));
    labelMakerNotice->setBounds (0, h - 60, 344, 24);
    btnLicense->setBounds (w - 122, h - 60, 104, 24);
    labelConverterCredit->setBounds (0, h - 30, 372, 24);
    pnlLogo->setBounds (32, 8, w - 66, 88);
    btnAbout->setBounds (w - 122, h - 28, 104, 24);
}
