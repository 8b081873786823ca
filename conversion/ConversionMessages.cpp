/*
 * Turns the results of a conversion's steps into the texts shown to the user. Fixed messages are
 * constants; those that depend on a folder, a time limit, a page list or an outcome are put
 * together when asked for. conversionFailed and pdfRefused choose their text by a case value, and
 * describeDuration words the time limits for the reports that mention one. Nothing here touches
 * the clipboard or a folder, so the sentence that the clipboard was not changed holds as long as
 * the caller has not copied anything before it reports.
 */
#include "ConversionMessages.h"

#include "../pdftopng/src/exit_status.h"

namespace ConversionMessages
{
    // These constants hold juce::String objects and are built at program start. The order between
    // source files is not fixed, so another file's static initialiser must not rely on them.
    const UserMessage converterMissing { "Application is damaged!", "Please reinstall this application." };

    const UserMessage loading { "Loading...", "Loading PDF and converting to images...please wait" };

    // templateCopiedWithDamage reuses this title and body, so a change here shows in both success
    // reports.
    const UserMessage templateCopied { "ChordPro template copied to the clipboard",
                                       "In Setlistra, open the Song Lyrics/Chord window, click on the Edit tab, "
                                       "paste the clipboard contents and then save the Chord Pro file." };

    const UserMessage noPagesWritten { "Conversion failed!",
                                       "The converter finished but wrote no page images. "
                                       "The PDF may have no pages. Your clipboard was not changed." };

    // The reason is set in the middle of the text as it comes, followed by a blank line, so it
    // should read as the end of a sentence.
    UserMessage cannotCreateFolder (const juce::File& folder, const juce::String& reason)
    {
        return { "Cannot create the output folder!",
                 "The folder \"" + folder.getFullPathName() + "\" could not be created: " + reason
                     + "\n\nCheck that you may write to the PDF's folder and that no file there has the "
                       "folder's name, or move the PDF elsewhere, then drop it again. "
                       "Your clipboard was not changed." };
    }

    // The duration named is the whole limit; time already spent waiting is not taken off.
    UserMessage waitingForFolder (const juce::File& folder, int timeLimitMs)
    {
        return { "Waiting for the folder...",
                 "The folder \"" + folder.getFullPathName()
                     + "\" is slow to answer. It may be on a network drive or in a cloud folder that is "
                       "busy or out of reach. Cantaplex waits for it for up to "
                     + describeDuration (timeLimitMs) + "; you can close the window meanwhile." };
    }

    UserMessage folderDidNotAnswer (const juce::File& folder, int timeLimitMs, bool afterTheConversion)
    {
        // One report serves two moments. Before the conversion nothing exists yet; after it the
        // images are on disk and just the listing failed, so the opening and the outcome must
        // change together.
        const auto what = afterTheConversion ? juce::String ("The page images were written, but the folder \"")
                                             : juce::String ("The folder \"");
        const auto outcome = afterTheConversion ? juce::String ("No template was made.")
                                                : juce::String ("Nothing was converted.");

        return { "The folder does not answer!",
                 what + folder.getFullPathName() + "\" did not answer within " + describeDuration (timeLimitMs)
                     + ": the network drive or cloud folder it is on may be out of reach. " + outcome
                     + " Check the connection, then drop the PDF again. Your clipboard was not changed." };
    }

    // Nothing is checked here. The pairs that ConverterOutput reads keep 1 <= pagesWritten <=
    // pageCount, because it ignores progress lines that break this.
    juce::String pageProgress (int pagesWritten, int pageCount)
    {
        return "Page " + juce::String (pagesWritten) + " of " + juce::String (pageCount);
    }

    UserMessage templateCopiedWithDamage (const juce::Array<int>& damagedPages)
    {
        // Keeps the message short for a badly damaged PDF: with 13 damaged pages the first ten are
        // named, followed by " and 3 more".
        constexpr int pagesNamed = 10;
        // The converter's lines are collected in the order they arrive, which need not be page
        // order. Sorting a copy leaves the caller's array as it was, and sorting before the cut
        // makes the named pages the lowest ones.
        auto pages = damagedPages;
        pages.sort();

        juce::StringArray named;
        for (int i = 0; i < juce::jmin (pages.size(), pagesNamed); ++i)
            named.add (juce::String (pages[i]));

        auto list = named.joinIntoString (", ");
        if (pages.size() > pagesNamed)
            list << " and " << (pages.size() - pagesNamed) << " more";

        // The list can be empty even for a damaged PDF: the exit status tells of the damage, while
        // the page numbers come from output lines that may be absent or not recognised. The
        // sentence then does without numbers.
        const juce::String sentence = pages.isEmpty()
                                          ? "Some pages of the PDF are damaged and may look incomplete. "
                                            "Check the page images."
                                          : "Some pages of the PDF are damaged and may look incomplete: " + list
                                                + ". Check their images.";
        return { templateCopied.title, templateCopied.body + "\n\n" + sentence };
    }

    juce::String describeDuration (int milliseconds)
    {
        // Adds the plural "s" for every number but 1.
        const auto count = [] (int number, const char* unit)
        { return juce::String (number) + " " + unit + (number == 1 ? "" : "s"); };

        // Minutes are used when nothing is left over: 300000 gives "5 minutes" and 60000 "1
        // minute", but 90000 goes on to the next line and becomes "90 seconds".
        if (milliseconds >= 60000 && milliseconds % 60000 == 0)
            return count (milliseconds / 60000, "minute");

        // Adding 999 before the whole-number division rounds up: 1500 becomes 2499 / 1000 = 2, "2
        // seconds", while 1000 stays "1 second". The lower bound of 1 keeps a limit of 0 from
        // reading "0 seconds".
        return count (juce::jmax (1, (milliseconds + 999) / 1000), "second");
    }

    // Picks the report by how the run ended, and looks at the exit code just for a converter that
    // exited by itself. Whatever has no text of its own, another kind of end or another exit code,
    // reaches the general report at the bottom.
    UserMessage conversionFailed (const ExternalApplicationManager::Outcome& outcome)
    {
        using Kind = ExternalApplicationManager::Outcome::Kind;
        // Begins with a space because it is appended straight after a full stop.
        const juce::String clipboardNote (" Your clipboard was not changed.");

        if (outcome.kind == Kind::timedOut)
            return { "Conversion timed out!",
                     "The converter did not finish within " + describeDuration (outcome.timeLimitMs)
                         + " and was stopped. The PDF may be very large or damaged; "
                           "try a smaller PDF."
                         + clipboardNote };

        if (outcome.kind == Kind::notStarted)
            return { "Conversion failed!",
                     "The converter could not be started. Please reinstall this application." + clipboardNote };

        if (outcome.kind == Kind::exited)
        {
            // The statuses come from the converter's own header, so both programs must be built
            // with the same values. A number that matches no case leaves the switch and gets the
            // general report.
            switch (static_cast<ExitStatus> (outcome.exitCode))
            {
                case ExitStatus::CannotReadPdf:
                    return { "Conversion failed!", "The file could not be opened, or it is not a PDF. "
                                                   "Check that it opens in a PDF viewer, then drop it again."
                                                       + clipboardNote };
                case ExitStatus::CannotWriteOutput:
                    return { "Conversion failed!",
                             "The page images could not be written. Check that there is free space "
                             "and that you may write to the PDF's folder, then drop it again."
                                 + clipboardNote };
                case ExitStatus::PasswordRequired:
                    return { "Conversion failed!", "The PDF is password-protected. Save a copy without a password, "
                                                   "then drop that copy."
                                                       + clipboardNote };
                case ExitStatus::NameTooLong:
                    return { "Conversion failed!", "The PDF's name is too long for the names of its page images. "
                                                   "Rename the PDF to a shorter name, then drop it again."
                                                       + clipboardNote };
                case ExitStatus::PageInUse:
                    return { "Conversion failed!", "A page image is open in another program. Close it there, "
                                                   "then drop the PDF again."
                                                       + clipboardNote };
                // Success and PagesDamaged are what converterFinished counts as a finished run, so
                // they have no failure text here. Naming them instead of writing a default lets
                // compilers that check enum switches warn when a status is added.
                case ExitStatus::Success:
                case ExitStatus::PagesDamaged:
                case ExitStatus::OtherError:
                    break;
            }
        }

        return { "Conversion failed!", "The converter stopped with an error. Try the PDF again, or save it anew from "
                                       "its source program and drop the new copy."
                                           + clipboardNote };
    }

    // An empty result means that the conversion may go on. The paths should be the ones the
    // problem was found in, as the reserved-name text quotes their base name.
    std::optional<UserMessage> pdfRefused (PdfNameProblem problem, const ConversionPaths& paths)
    {
        const juce::String title ("Cannot convert this PDF!");
        const juce::String renameNote (" Rename the PDF, then drop it again. Your clipboard was not changed.");

        switch (problem)
        {
            case PdfNameProblem::uncarriedCharacter:
                return UserMessage { title, "The name of the PDF or of a folder above it holds a line break, "
                                            "another control character or a broken character, which the template "
                                            "cannot carry. Rename it, then drop the PDF again. "
                                            "Your clipboard was not changed." };
            case PdfNameProblem::nothingLeftOnWindows:
                return UserMessage { title, "The folder for the page images takes the PDF's name, and Windows "
                                            "drops the spaces and dots at the end of a folder name, which leaves "
                                            "nothing of this one."
                                                + renameNote };
            case PdfNameProblem::reservedOnWindows:
                // This is the base name after Windows' rules were applied, so it can lack trailing
                // spaces or dots that the PDF's name has.
                return UserMessage { title, "The folder for the page images takes the PDF's name, and Windows "
                                            "reserves the name \""
                                                + paths.baseName + "\" for a device." + renameNote };
            case PdfNameProblem::tooLongOnWindows:
                return UserMessage { title, "The path of the folder for the page images is too long for Windows. "
                                            "Move the PDF to a folder with a shorter path, or give it a shorter name, "
                                            "then drop it again. Your clipboard was not changed." };
            case PdfNameProblem::commandLineTooLongOnWindows:
                return UserMessage { title, "The paths of the PDF and of its page images are too long together for "
                                            "Windows to hand them to the converter. Move the PDF to a folder with a "
                                            "shorter path, or give it a shorter name, then drop it again. "
                                            "Your clipboard was not changed." };
            // Leaves the switch for the empty result below. With no default, a new problem without
            // a text would end there too and pass as no problem.
            case PdfNameProblem::none:
                break;
        }

        return std::nullopt;
    }
} // namespace ConversionMessages
