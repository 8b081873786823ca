// The panel's conversion job: from a dropped PDF to page images and the template.

#include "../ui/MainGUI.h"
#include "ChordProTemplate.h"
#include "ConversionMessages.h"
#include "ConversionPaths.h"
#include "ConverterLocation.h"
#include "ConverterRun.h"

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

bool MainGUI::isConverting() const noexcept
{
    return conversion != nullptr && conversion->isRunning();
}

void MainGUI::convertPdf (juce::String pdfPath)
{
    namespace Messages = ConversionMessages;

    const auto show = [this] (const UserMessage& message) { showMessage (message.title, message.body); };

    if (isConverting())
        return;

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

    auto runner = std::make_unique<ExternalApplicationManager>();
    runner->setApplication (getConverterPath());

    // Never fall back to running the first argument, the dropped file itself.
    if (runner->getApplication().isEmpty())
    {
        show (Messages::converterMissing);
        return;
    }

    // Progress for the panel, and a converter that stops when the program goes away.
    runner->addArgument ("-progress");
    runner->addArgument ("-stop-at-eof");
    runner->addArgument (pdfPath);
    runner->addArgument (paths.pngRoot);

    if (const auto refusal = Messages::pdfRefused (findCommandLineProblem (runner->getCommandLine()), paths))
    {
        show (*refusal);
        return;
    }

    const auto created = createOutputFolder (paths);

    if (created.failed())
    {
        show (Messages::cannotCreateFolder (paths.outputFolder, created.getErrorMessage()));
        return;
    }

    fileManager.revealFolder (paths.outputFolder);

    conversion = std::make_unique<ConverterRun> (std::move (runner), paths.outputFolder, paths.baseName,
                                                 conversionTimeLimitMs);
    conversion->onProgress = [this] (ConverterOutput::Progress p) { showProgress (p.pagesWritten, p.pageCount); };
    conversion->onFinished = [this] (const ConverterRunResult& result) { conversionFinished (result); };

    if (! conversion->start())
    {
        show (Messages::conversionFailed (
            { ExternalApplicationManager::Outcome::Kind::notStarted, 0, conversionTimeLimitMs }));
        return;
    }

    progress = -1.0;
    progressBar->setVisible (true);
    showingLoadingMessage = true;
}

void MainGUI::showProgress (int pagesWritten, int pageCount)
{
    progress = (double) pagesWritten / (double) pageCount;

    // Another message the user asked for meanwhile ("View license") stays until the end.
    if (! showingLoadingMessage)
        return;

    const auto& loading = ConversionMessages::loading;
    showMessage (loading.title, loading.body + "\n\n" + ConversionMessages::pageProgress (pagesWritten, pageCount));
    showingLoadingMessage = true;
}

void MainGUI::conversionFinished (const ConverterRunResult& result)
{
    namespace Messages = ConversionMessages;

    progressBar->setVisible (false);

    const auto& outcome = result.outcome;
    const auto damaged = converterFinished (outcome) && ! outcome.succeeded();

    if (! converterFinished (outcome))
    {
        const auto message = Messages::conversionFailed (outcome);
        showMessage (message.title, message.body);
        return;
    }

    if (result.pages.isEmpty())
    {
        showMessage (Messages::noPagesWritten.title, Messages::noPagesWritten.body);
        return;
    }

    createChordProTemplate (result.pages);

    if (damaged)
    {
        const auto message = Messages::templateCopiedWithDamage (result.damagedPages);
        showMessage (message.title, message.body);
    }
}

void MainGUI::createChordProTemplate (const juce::Array<juce::File>& files)
{
    juce::SystemClipboard::copyTextToClipboard (makeChordProTemplate (files));
    showMessage (ConversionMessages::templateCopied.title, ConversionMessages::templateCopied.body);
}
