#include "MainGUI.h"
#include "PanelTexts.h"

void MainGUI::showMessage (juce::String title, juce::String body)
{
    // The message loop paints it: nothing here waits for the message thread.
    teProgress->setText (title + "\n\n" + body, true);
    teProgress->repaint();
    showingLoadingMessage = false;
    showingFolderWait = false;
}

bool MainGUI::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One conversion at a time: while one runs, a drop is refused like any other file.
    return ! isConverting() && files.size() == 1 && files[0].toLowerCase().endsWith (".pdf");
}

void MainGUI::buttonClicked (juce::Button* button)
{
    if (button == btnLicense.get())
    {
        teProgress->clear();
        showMessage (PanelTexts::licenseTitle, PanelTexts::licenseBody);
    }
    else if (button == btnAbout.get())
    {
        if (! webBrowser.open (PanelTexts::helpAddress))
            showBrowserWarning();
    }
}

void MainGUI::showBrowserWarning()
{
    // Not modal in a loop of its own, so that a conversion's progress never runs nested in it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, PanelTexts::browserWarningTitle,
                                            PanelTexts::browserWarningMessage);
}
