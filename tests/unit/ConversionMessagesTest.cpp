/*
 * Checks the wording shown to the user when a conversion times out, fails, is refused or waits for
 * a slow folder. Most tests run a table of cases through one message builder and look for key
 * phrases in the title and body, so the rest of the text can be reworded freely. Durations are
 * pinned literally in the first test; later ones call describeDuration for the expected limit.
 */
#include "../../conversion/ConversionMessages.h"
#include "../../pdftopng/src/exit_status.h"

#include <gtest/gtest.h>

TEST (ConversionMessages, TimeLimitIsNamedAsItWasGiven)
{
    struct Case
    {
        int milliseconds;
        const char* words;
    };

    // Whole minutes are given in minutes, other limits in seconds rounded up: 90000 stays "90
    // seconds", 1001 becomes "2 seconds", and 400 becomes "1 second" instead of 0.
    const Case cases[] = {
        { 300000, "5 minutes" }, { 60000, "1 minute" }, { 90000, "90 seconds" },
        { 1000, "1 second" },    { 400, "1 second" },   { 1001, "2 seconds" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ConversionMessages::describeDuration (c.milliseconds), c.words) << c.milliseconds;
}

TEST (ConversionMessages, TimedOutRunNamesTheLimitItHad)
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    // Two different limits, so a message with one fixed duration in its text would fail.
    for (const int limit : { 300000, 120000 })
    {
        const auto message = ConversionMessages::conversionFailed ({ Kind::timedOut, 0, limit });
        EXPECT_EQ (message.title, "Conversion timed out!");
        EXPECT_TRUE (message.body.contains ("within " + ConversionMessages::describeDuration (limit) + " and was stopped"))
            << message.body;
    }
}

TEST (ConversionMessages, EachConverterFailureIsExplainedByItsStatus)
{
    using Kind = ExternalApplicationManager::Outcome::Kind;

    struct Case
    {
        ExitStatus status;
        const char* explanation;
    };

    const Case cases[] = {
        { ExitStatus::CannotReadPdf, "not a PDF" },
        { ExitStatus::CannotWriteOutput, "free space" },
        { ExitStatus::PasswordRequired, "password-protected" },
        { ExitStatus::NameTooLong, "name is too long" },
        { ExitStatus::PageInUse, "open in another program" },
        { ExitStatus::OtherError, "stopped with an error" },
    };

    for (const auto& c : cases)
    {
        // The exit status travels as a plain int in the outcome's second field; the limit is 0
        // because this run ended by itself.
        const auto message = ConversionMessages::conversionFailed ({ Kind::exited, static_cast<int> (c.status), 0 });
        EXPECT_EQ (message.title, "Conversion failed!");
        EXPECT_TRUE (message.body.contains (c.explanation)) << static_cast<int> (c.status) << ": " << message.body;
        EXPECT_TRUE (message.body.contains ("Your clipboard was not changed.")) << message.body;
    }
}

TEST (ConversionMessages, RefusedPdfsSayWhyAndThatTheClipboardIsUnchanged)
{
    struct Case
    {
        PdfNameProblem problem;
        const char* explanation;
    };

    const Case cases[] = {
        { PdfNameProblem::uncarriedCharacter, "holds a line break, another control character or a broken character" },
        { PdfNameProblem::nothingLeftOnWindows, "drops the spaces and dots at the end" },
        { PdfNameProblem::reservedOnWindows, "reserves the name \"con\" for a device" },
        { PdfNameProblem::tooLongOnWindows, "is too long for Windows" },
        { PdfNameProblem::commandLineTooLongOnWindows, "too long together for Windows" },
    };

    // Windows rules are passed explicitly, so the result is the same on every platform: the space
    // before the extension is dropped and the base name becomes "con", which the reserved-name
    // case quotes. The other cases can share these paths because pdfRefused words the problem it
    // is given.
    const auto paths = makeConversionPaths ("/x/con .pdf", FileNameRules::windows);

    for (const auto& c : cases)
    {
        const auto message = ConversionMessages::pdfRefused (c.problem, paths);
        // An assertion that ends the test, since the lines below dereference the optional.
        ASSERT_TRUE (message.has_value()) << c.explanation;
        EXPECT_EQ (message->title, "Cannot convert this PDF!");
        EXPECT_TRUE (message->body.contains (c.explanation)) << message->body;
        EXPECT_TRUE (message->body.endsWith ("Your clipboard was not changed.")) << message->body;
    }

    // No problem means no message, not an empty one.
    EXPECT_FALSE (ConversionMessages::pdfRefused (PdfNameProblem::none, paths).has_value());
}

TEST (ConversionMessages, FolderWaitsNameTheFolderTheLimitAndWhatWasLeft)
{
    struct Case
    {
        const char* folder;
        int limitMs;
        bool afterTheConversion;
        const char* saysWhatWasLeft;
    };

    // The flag picks the sentence on what was left behind. The last case has punctuation in its
    // path that must appear unchanged, and a limit in the singular, "1 second".
    const Case cases[] = {
        { "/mnt/nas/Songs", 60000, false, "Nothing was converted." },
        { "/mnt/nas/Songs/Autumn Song", 60000, true, "The page images were written, but" },
        { "/run/user/1000/gvfs/smb-share:server=nas,share=choir/Set 1", 1000, false, "Nothing was converted." },
    };

    for (const auto& c : cases)
    {
        const juce::File folder (c.folder);
        const auto limit = ConversionMessages::describeDuration (c.limitMs);

        const auto waiting = ConversionMessages::waitingForFolder (folder, c.limitMs);
        EXPECT_EQ (waiting.title, "Waiting for the folder...");
        EXPECT_TRUE (waiting.body.startsWith ("The folder \"" + folder.getFullPathName() + "\" is slow to answer."))
            << waiting.body;
        // The semicolon pins the end of the duration, so "1 minutes;" would not pass for "1
        // minute;".
        EXPECT_TRUE (waiting.body.contains ("up to " + limit + ";")) << waiting.body;

        const auto given = ConversionMessages::folderDidNotAnswer (folder, c.limitMs, c.afterTheConversion);
        EXPECT_EQ (given.title, "The folder does not answer!");
        EXPECT_TRUE (given.body.contains ("\"" + folder.getFullPathName() + "\" did not answer within " + limit))
            << given.body;
        EXPECT_TRUE (given.body.contains (c.saysWhatWasLeft)) << given.body;
        // The clipboard sentence comes last even when page images were already written.
        EXPECT_TRUE (given.body.endsWith ("Your clipboard was not changed.")) << given.body;
    }
}
