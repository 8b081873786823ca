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

bool MainGUI::isConverting() const noexcept
{
    return folderCall != nullptr || (conversion != nullptr && conversion->isRunning());
}

void MainGUI::show (const UserMessage& message)
{
    showMessage (message.title, message.body);
}

// Every call that may touch the PDF's file system runs as a DetachedFolderCall, one after
// another in the order of the steps below, so that a share that stops answering never
// freezes the window: it says what it waits for, and gives the drop up at the limit.

void MainGUI::callFolder (FolderCalls::Kind kind, const juce::File& target, const juce::File& folderNamed,
                          std::function<void (const FolderCalls::Answer&)> onAnswer)
{
    folderCall = std::make_unique<DetachedFolderCall> (kind, target);
    folderCall->onSlow = [this, folderNamed] { showWaitingForFolder (folderNamed); };

    folderCall->onAnswer = [this, onAnswer = std::move (onAnswer)] (const FolderCalls::Answer& answer)
    {
        const auto call = std::move (folderCall); // goes when this step has been taken
        onAnswer (answer);
    };

    folderCall->onTimedOut = [this, folderNamed]
    {
        const auto call = std::move (folderCall);
        show (ConversionMessages::folderDidNotAnswer (folderNamed, folderWait.timeLimitMs, false));
    };

    folderCall->start (folderWait.timeLimitMs, folderWait.noticeAfterMs);
}

void MainGUI::showWaitingForFolder (const juce::File& folder)
{
    show (ConversionMessages::waitingForFolder (folder, folderWait.timeLimitMs));
    showingFolderWait = true;
}

void MainGUI::convertPdf (juce::String pdfPath)
{
    if (isConverting())
        return;

    const juce::File converter (converterPathBeside (programFolder()));

    callFolder (FolderCalls::Kind::isFile, converter, converter.getParentDirectory(),
                [this, pdfPath, converter] (const FolderCalls::Answer& found)
                { converterChecked (pdfPath, found.succeeded ? converter.getFullPathName() : juce::String()); });
}

void MainGUI::converterChecked (const juce::String& pdfPath, const juce::String& converter)
{
    namespace Messages = ConversionMessages;

    // Never fall back to running the first argument, the dropped file itself.
    if (converter.isEmpty() || ! converter.toLowerCase().endsWith (converterFileName.toLowerCase()))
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

    // Progress for the panel, and a converter that stops when the program goes away.
    const juce::StringArray commandLine { converter, "-progress", "-stop-at-eof", pdfPath, paths.pngRoot };

    if (const auto refusal = Messages::pdfRefused (findCommandLineProblem (commandLine), paths))
    {
        show (*refusal);
        return;
    }

    if (const auto refused = checkOutputFolderName (paths); refused.failed())
    {
        show (Messages::cannotCreateFolder (paths.outputFolder, refused.getErrorMessage()));
        return;
    }

    callFolder (FolderCalls::Kind::createFolder, paths.outputFolder, paths.outputFolder.getParentDirectory(),
                [this, paths, commandLine] (const FolderCalls::Answer& made)
                {
                    if (! made.succeeded)
                        show (Messages::cannotCreateFolder (paths.outputFolder, made.error));
                    else
                        outputFolderMade (paths, commandLine);
                });
}

void MainGUI::outputFolderMade (const ConversionPaths& paths, const juce::StringArray& commandLine)
{
    if (showingFolderWait)
        show (ConversionMessages::loading);

    fileManager.revealFolder (paths.outputFolder);

    // The pages already there, so that only those of this run are listed at the end.
    callFolder (FolderCalls::Kind::listFiles, paths.outputFolder, paths.outputFolder,
                [this, paths, commandLine] (const FolderCalls::Answer& before)
                { startConverter (paths, commandLine, before); });
}

void MainGUI::startConverter (const ConversionPaths& paths, const juce::StringArray& commandLine,
                              const FolderCalls::Answer& folderBefore)
{
    if (showingFolderWait)
        show (ConversionMessages::loading);

    auto runner = std::make_unique<ExternalApplicationManager>();
    runner->setApplication (commandLine[0]);
    for (int i = 1; i < commandLine.size(); ++i)
        runner->addArgument (commandLine[i]);

    conversion = std::make_unique<ConverterRun> (std::move (runner), paths.outputFolder, paths.baseName, folderBefore,
                                                 conversionTimeLimitMs, folderWait);
    conversion->onProgress = [this] (ConverterOutput::Progress p) { showProgress (p.pagesWritten, p.pageCount); };
    conversion->onWaitingForFolder = [this] (const juce::File& folder) { showWaitingForFolder (folder); };
    conversion->onFinished = [this] (const ConverterRunResult& result) { conversionFinished (result); };

    if (! conversion->start())
    {
        show (ConversionMessages::conversionFailed (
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
        show (Messages::conversionFailed (outcome));
        return;
    }

    if (! result.folderAnswered)
    {
        show (Messages::folderDidNotAnswer (conversion->getOutputFolder(), folderWait.timeLimitMs, true));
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
