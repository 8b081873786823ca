#include "MainGUI.h"
#include "PanelTexts.h"

void MainGUI::showMessage (juce::String title, juce::String body)
{
    teProgress->setText (title + "\n\n" + body, true);
    teProgress->repaint();

    // Lets the new text be painted before the caller blocks the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

bool MainGUI::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && files[0].toLowerCase().endsWith (".pdf");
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
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, PanelTexts::browserWarningTitle,
                                       PanelTexts::browserWarningMessage);
}
