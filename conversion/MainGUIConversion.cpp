// The panel's conversion job: from a dropped PDF to page images and the template.

#include "../ui/MainGUI.h"
#include "ChordProTemplate.h"
#include "ConversionMessages.h"
#include "ConversionPaths.h"
#include "ConverterLocation.h"
#include "ExternalApplicationManager.h"
#include "PageImages.h"

void MainGUI::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        convertPdf (files[0]);
}

juce::String MainGUI::getConverterPath()
{
    if (converterPath.isEmpty())
        converterPath = converterPathBeside (programFolder());

    if (! juce::File (converterPath).existsAsFile())
        converterPath = {};

    return converterPath;
}

void MainGUI::convertPdf (juce::String pdfPath)
{
    namespace Messages = ConversionMessages;

    const auto show = [this] (const UserMessage& message) { showMessage (message.title, message.body); };

    if (! getConverterPath().toLowerCase().endsWith (converterFileName.toLowerCase()))
    {
        show (Messages::converterMissing);
        return;
    }

    const auto paths = makeConversionPaths (pdfPath);

    // Names that the template or Windows cannot take are refused before anything is made.
    if (const auto refusal = Messages::pdfRefused (findPdfNameProblem (paths), paths))
    {
        show (*refusal);
        return;
    }

    show (Messages::loading);

    ExternalApplicationManager runner;
    runner.setApplication (getConverterPath());

    // Never fall back to running the first argument, the dropped file itself.
    if (runner.getApplication().isEmpty())
    {
        show (Messages::converterMissing);
        return;
    }

    runner.addArgument (pdfPath);

    const auto created = createOutputFolder (paths);

    if (created.failed())
    {
        show (Messages::cannotCreateFolder (paths.outputFolder, created.getErrorMessage()));
        return;
    }

    fileManager.revealFolder (paths.outputFolder);

    runner.addArgument (paths.pngRoot);

    const PageImageSnapshot pagesBefore (paths.outputFolder, paths.baseName);

    if (! runner.launch())
    {
        show (Messages::conversionFailed (
            { ExternalApplicationManager::Outcome::Kind::notStarted, 0, conversionTimeLimitMs }));
        return;
    }

    const auto outcome = runner.waitForExit (conversionTimeLimitMs);

    if (! outcome.succeeded())
    {
        show (Messages::conversionFailed (outcome));
        return;
    }

    const auto pages = pagesBefore.pagesWrittenSince();

    if (pages.isEmpty())
    {
        show (Messages::noPagesWritten);
        return;
    }

    createChordProTemplate (pages);
}

void MainGUI::createChordProTemplate (const juce::Array<juce::File>& files)
{
    juce::SystemClipboard::copyTextToClipboard (makeChordProTemplate (files));
    showMessage (ConversionMessages::templateCopied.title, ConversionMessages::templateCopied.body);
}
