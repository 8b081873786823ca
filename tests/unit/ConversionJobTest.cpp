#include "../../conversion/ConverterLocation.h"
#include "PanelTestSupport.h"
#include "StallingShare.h"
#include "TestFiles.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{
    const juce::String clipboardSentinel ("what the user had on the clipboard");

    /**
        A panel whose converter is a stand-in script beside this test program, with
        stand-ins for the desktop's launchers first on PATH that record their arguments.
    */
    class ConversionJob : public testing::Test
    {
    protected:
        ConversionJob()
            : converter (converterPathBeside (programFolder()))
            , pathPrefix (temp / "bin")
        {
            // No file manager on the bus unless a test says otherwise.
            writeDesktopLauncher ("dbus-send", 1);
            writeDesktopLauncher ("xdg-open", 0);
            scores.createDirectory();
            juce::SystemClipboard::copyTextToClipboard (clipboardSentinel);
        }

        ~ConversionJob() override { converter.deleteRecursively(); }

        /** A launcher that notes its arguments, runs the given commands, marks its end and exits. */
        void writeDesktopLauncher (const juce::String& name, int exitCode, const juce::String& commands = ":")
        {
            const auto notes = (temp / name).getFullPathName();
            writeScript ((temp / "bin").getChildFile (name), "printf '%s\\n' \"$@\" > \"" + notes + ".args\"; "
                                                                 + commands + "; touch \"" + notes + ".ended\"; exit "
                                                                 + juce::String (exitCode));
        }

        /** Lets the message loop run until the launchers started so far have ended and the
            panel has looked at how (it does so on a timer). */
        void waitUntilLaunchersEnded()
        {
            for (int i = 0; i < 1000 && ! (temp / "dbus-send.ended").exists(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            for (int i = 0; i < 1000 && (temp / "xdg-open.args").exists() && ! (temp / "xdg-open.ended").exists(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        juce::StringArray launcherArguments (const juce::String& name)
        {
            return juce::StringArray::fromLines ((temp / (name + ".args")).loadFileAsString().trimEnd());
        }

        /** A converter that records its arguments, writes the given pages and runs the tail. */
        void installConverter (int pages, const juce::String& tail = "exit 0")
        {
            // After the options, $1 is the PDF and $2 the prefix of the page images.
            const juce::String script = R"(printf '%s\n' "$@" > "ARGS"
while [ "${1#-}" != "$1" ]; do shift; done
i=1; while [ $i -le PAGES ]; do
  printf png > "$2-$(printf %06d $i).png"; i=$((i+1))
done
TAIL)";
            writeScript (converter, script.replace ("ARGS", (temp / "converter.args").getFullPathName())
                                        .replace ("PAGES", juce::String (pages))
                                        .replace ("TAIL", tail));
        }

        /** Drops the PDF and lets the message loop run until its conversion has ended. */
        juce::String drop (const juce::File& pdf)
        {
            for (auto name : { "dbus-send.ended", "xdg-open.ended" })
                (temp / name).deleteFile();
            panel.filesDropped ({ pdf.getFullPathName() }, 10, 10);
            waitWhileConverting();
            return progressText (panel);
        }

        void waitWhileConverting()
        {
            for (int i = 0; i < 6000 && panel.isConverting(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            ASSERT_FALSE (panel.isConverting()) << "the conversion never ended";
        }

        /** Runs the message loop until the condition holds (a minute at most). */
        template <typename Condition>
        bool runUntil (Condition condition)
        {
            for (int i = 0; i < 6000 && ! condition(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            return condition();
        }

        juce::File pdfNamed (const juce::String& name)
        {
            auto pdf = scores.getChildFile (name);
            pdf.replaceWithText ("%PDF-1.4 stand-in");
            return pdf;
        }

        TemporaryFolder temp;
        juce::File scores { temp / "My Scores" };
        juce::File converter;
        ScopedPathPrefix pathPrefix;
        MainGUI panel;
    };

    /** The same, with a stand-in network share that stops answering on the test's word. */
    class ConversionJobOnAShare : public ConversionJob
    {
    protected:
        void SetUp() override
        {
            if (const auto reason = StallingShare::unavailableReason(); reason.isNotEmpty())
                GTEST_SKIP() << reason;

            share = std::make_unique<StallingShare> (temp.get());
            ASSERT_TRUE (share->isMounted()) << "the stand-in share did not mount";
            share->getServerFolder().getChildFile ("Set").createDirectory();
            panel.setFolderWaitLimits ({ 60000, 200 });
        }

        void TearDown() override { share = nullptr; }

        /** A PDF in the share's folder "Set", as the program sees it. */
        juce::File pdfOnShare (const juce::String& name, const juce::File& content = {})
        {
            const auto stored = share->getServerFolder().getChildFile ("Set/" + name);
            if (content.existsAsFile())
                content.copyFileTo (stored);
            else
                stored.replaceWithText ("%PDF-1.4 stand-in");
            return share->getMount().getChildFile ("Set/" + name);
        }

        std::unique_ptr<StallingShare> share;
    };
} // namespace

TEST_F (ConversionJob, ConverterMissingSaysSoAndChangesNothing)
{
    const auto pdf = pdfNamed ("Song.pdf");

    for (bool folderInItsPlace : { false, true })
    {
        converter.deleteRecursively();
        if (folderInItsPlace)
            converter.createDirectory();

        EXPECT_EQ (drop (pdf), "Application is damaged!\n\nPlease reinstall this application.");
        EXPECT_FALSE (scores.getChildFile ("Song").exists());
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
    }

    // Installed afterwards, it is found on the next drop without a restart.
    converter.deleteRecursively();
    installConverter (2);
    EXPECT_TRUE (drop (pdf).startsWith ("ChordPro template copied to the clipboard\n\n"));
}

TEST_F (ConversionJob, SuccessfulRunPutsTheTemplateOnTheClipboard)
{
    installConverter (2);
    const auto pdf = pdfNamed ("Autumn Song.pdf");

    EXPECT_EQ (drop (pdf), "ChordPro template copied to the clipboard\n\n"
                           "In Setlistra, open the Song Lyrics/Chord window, click on the Edit tab, "
                           "paste the clipboard contents and then save the Chord Pro file.");

    const auto folder = scores.getChildFile ("Autumn Song");
    EXPECT_EQ (launcherArguments ("converter"),
               juce::StringArray ("-progress", "-stop-at-eof", pdf.getFullPathName(),
                                  folder.getChildFile ("Autumn Song").getFullPathName()));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               "\n\n{songpartname: 1}\n{image: \"" + folder.getChildFile ("Autumn Song-000001.png").getFullPathName()
                   + "\" }\n"
                     "\n{songpartname: 2}\n{image: \""
                   + folder.getChildFile ("Autumn Song-000002.png").getFullPathName() + "\" }\n");
}

TEST_F (ConversionJob, ShowsTheFolderThroughTheFileManagerOrXdgOpen)
{
    installConverter (1);
    const auto pdf = pdfNamed (juce::String::fromUTF8 ("Bl\xc3\xa5 $(touch pwned) sang.pdf"));

    // No file manager answers: the PDF's folder is opened instead, by an xdg-open that is
    // reaped as soon as it ends, not left a zombie until the next drop.
    const auto xdgOpenPid = temp / "xdg-open.pid";
    writeDesktopLauncher ("xdg-open", 0, "echo $$ > \"" + xdgOpenPid.getFullPathName() + "\"");
    drop (pdf);
    waitUntilLaunchersEnded();
    const auto pid = xdgOpenPid.loadFileAsString().trim();
    ASSERT_TRUE (pid.isNotEmpty());
    EXPECT_TRUE (runUntil ([&] { return ! juce::File ("/proc/" + pid).exists(); })) << "xdg-open was not reaped";
    const auto dbusArguments = launcherArguments ("dbus-send");
    EXPECT_TRUE (dbusArguments.contains ("org.freedesktop.FileManager1.ShowItems"));
    EXPECT_TRUE (dbusArguments.contains ("array:string:file://" + scores.getFullPathName().replace (" ", "%20")
                                         + "/Bl%C3%A5%20%24%28touch%20pwned%29%20sang"));
    EXPECT_EQ (launcherArguments ("xdg-open"), juce::StringArray (scores.getFullPathName()));

    // A file manager answers: nothing else is started.
    (temp / "xdg-open.args").deleteFile();
    writeDesktopLauncher ("dbus-send", 0);
    drop (pdf);
    waitUntilLaunchersEnded();
    EXPECT_FALSE ((temp / "xdg-open.args").exists());

    EXPECT_FALSE (scores.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (ConversionJob, SlowFileManagerNeitherHoldsUpTheConversionNorGetsASecondWindow)
{
    struct Case
    {
        int exitCode;
        bool opensTheFolderInstead;
    };

    // A file manager that the bus starts first takes a while; one that answers late
    // has still shown the folder, and only one that failed is replaced by xdg-open.
    for (const auto c : { Case { 0, false }, Case { 1, true } })
    {
        (temp / "xdg-open.args").deleteFile();
        writeDesktopLauncher ("dbus-send", c.exitCode, "sleep 3");
        installConverter (1);

        const auto shown = drop (pdfNamed ("Song.pdf"));

        EXPECT_TRUE (shown.startsWith ("ChordPro template copied to the clipboard")) << shown;
        EXPECT_FALSE ((temp / "dbus-send.ended").exists()) << "the conversion waited for the file manager";
        waitUntilLaunchersEnded();
        EXPECT_EQ ((temp / "xdg-open.args").exists(), c.opensTheFolderInstead) << c.exitCode;
    }
}

TEST_F (ConversionJob, FailedRunsSayWhyAndLeaveTheClipboardAlone)
{
    struct Case
    {
        int pages;
        const char* tail;
        int timeLimitMs;
        const char* title;
        const char* bodyMentions;
    };

    // Runs that end by themselves get a limit no loaded machine reaches; only the run
    // that must be stopped gets a short one, and the message names that limit.
    const Case cases[] = {
        { 0, "exit 1", 60000, "Conversion failed!", "not a PDF" },
        { 1, "exit 2", 60000, "Conversion failed!", "could not be written" },
        { 0, "exit 3", 60000, "Conversion failed!", "password" },
        { 0, "exit 4", 60000, "Conversion failed!", "name is too long" },
        { 2, "exit 99", 60000, "Conversion failed!", "error" },
        { 2, "kill -SEGV $$", 60000, "Conversion failed!", "error" },
        { 0, "exit 0", 60000, "Conversion failed!", "no page images" },
        { 1, "exec sleep 30", 400, "Conversion timed out!", "within 1 second and was stopped" },
    };

    for (const auto& c : cases)
    {
        panel.setConversionTimeLimit (c.timeLimitMs);
        installConverter (c.pages, c.tail);
        const auto shown = drop (pdfNamed ("Song.pdf"));

        EXPECT_TRUE (shown.startsWith (juce::String (c.title) + "\n\n")) << c.tail << ": " << shown;
        EXPECT_TRUE (shown.contains (c.bodyMentions)) << c.tail << ": " << shown;
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel) << c.tail;
    }
}

TEST_F (ConversionJob, ConverterThatCannotStartIsReportedAtOnce)
{
    installConverter (1);
    converter.setExecutePermission (false);
    panel.setConversionTimeLimit (60000);

    const auto shown = drop (pdfNamed ("Song.pdf"));

    EXPECT_TRUE (shown.contains ("The converter could not be started.")) << shown;
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
}

TEST_F (ConversionJob, StoppedAtTheLimitTheConverterWritesNoMore)
{
    installConverter (1, "echo $$ > \"$2.pid\"; sleep 1; printf png > \"$2-000002.png\"");
    panel.setConversionTimeLimit (300);

    drop (pdfNamed ("Song.pdf"));
    const auto folder = scores.getChildFile ("Song");
    const auto pid = folder.getChildFile ("Song.pid").loadFileAsString().trim().getIntValue();

    ASSERT_GT (pid, 0);
    EXPECT_NE (::kill (pid, 0), 0) << "the converter is still running";
    juce::Thread::sleep (1500);
    EXPECT_FALSE (folder.getChildFile ("Song-000002.png").exists());
}

TEST_F (ConversionJob, ConverterThatFinishesAsItIsAskedToStopHasFinished)
{
    // Its last page was written as the limit came; it ends with status 0 when asked. (Its
    // first line listens, so that the limit finds it listening even on a loaded machine.)
    writeScript (converter, R"(trap 'exit 0' TERM
while [ "${1#-}" != "$1" ]; do shift; done
printf png > "$2-000001.png"; printf png > "$2-000002.png"
while :; do sleep 0.01; done)");
    panel.setConversionTimeLimit (3000);

    const auto shown = drop (pdfNamed ("Song.pdf"));

    EXPECT_TRUE (shown.startsWith ("ChordPro template copied to the clipboard\n\n")) << shown;
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("{songpartname: 2}"));
}

TEST_F (ConversionJob, OutputFolderThatCannotBeMadeIsReported)
{
    installConverter (1);
    const auto pdf = pdfNamed ("Song.pdf");
    scores.getChildFile ("Song").replaceWithText ("a file where the folder should go");

    const auto shown = drop (pdf);

    EXPECT_TRUE (shown.startsWith ("Cannot create the output folder!\n\n")) << shown;
    EXPECT_TRUE (shown.contains (scores.getChildFile ("Song").getFullPathName())) << shown;
    EXPECT_FALSE ((temp / "converter.args").exists()) << "the converter must not run";
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
}

TEST_F (ConversionJob, NameWithALineBreakIsRefusedBeforeAnythingIsMade)
{
    installConverter (1);
    const auto subfolder = scores.getChildFile ("Set\t1");
    subfolder.createDirectory();

    const juce::File pdfs[] = { pdfNamed ("Autumn\nSong.pdf"), pdfNamed ("Autumn Song\r.pdf"),
                                subfolder.getChildFile ("Song.pdf") };
    pdfs[2].replaceWithText ("%PDF-1.4 stand-in");

    for (const auto& pdf : pdfs)
    {
        const auto shown = drop (pdf);

        EXPECT_TRUE (shown.startsWith ("Cannot convert this PDF!\n\n")) << shown;
        EXPECT_TRUE (shown.contains ("line break, another control character")) << shown;
        EXPECT_FALSE (pdf.getParentDirectory().getChildFile (pdf.getFileNameWithoutExtension()).exists())
            << pdf.getFullPathName();
        EXPECT_FALSE ((temp / "converter.args").exists()) << "the converter must not run";
        EXPECT_FALSE ((temp / "dbus-send.args").exists()) << "no folder is shown";
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
    }
}

TEST_F (ConversionJob, PagesLeftByAnEarlierLongerRunAreNotListed)
{
    const auto pdf = pdfNamed ("Song.pdf");

    installConverter (12);
    drop (pdf);
    installConverter (10);
    drop (pdf);

    const auto clipboard = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (clipboard.contains ("{songpartname: 10}"));
    EXPECT_FALSE (clipboard.contains ("{songpartname: 11}"));
    EXPECT_FALSE (clipboard.contains ("Song-000011.png"));
    EXPECT_TRUE (scores.getChildFile ("Song/Song-000012.png").existsAsFile()) << "nothing is deleted";
}

TEST_F (ConversionJob, RefusedDropDoesNothing)
{
    installConverter (1);
    pdfNamed ("a.pdf");

    panel.filesDropped (
        { scores.getChildFile ("a.pdf").getFullPathName(), scores.getChildFile ("b.pdf").getFullPathName() }, 0, 0);
    panel.filesDropped ({ scores.getChildFile ("a.txt").getFullPathName() }, 0, 0);

    EXPECT_TRUE (progressText (panel).isEmpty());
    EXPECT_FALSE ((temp / "converter.args").exists());
}

TEST_F (ConversionJob, WindowStaysFreeWhileTheConverterWorksAndTakesNoSecondDrop)
{
    // Each page waits for the test's word, so the test sees the run in the middle.
    installConverter (0, R"(for i in 1 2 3; do
  while [ ! -e "$2.go$i" ]; do sleep 0.01; done
  printf png > "$2-00000$i.png"; echo "page $i of 3"
done
while [ ! -e "$2.go4" ]; do sleep 0.01; done)");
    const auto pdf = pdfNamed ("Long Song.pdf");
    const auto root = scores.getChildFile ("Long Song/Long Song");
    const auto go = [&] (int page) { root.getSiblingFile ("Long Song.go" + juce::String (page)).create(); };

    panel.filesDropped ({ pdf.getFullPathName() }, 10, 10);
    EXPECT_TRUE (panel.isConverting()) << "the drop returned before the converter finished";
    // The drop returns before the first folder call has answered; the message follows it.
    EXPECT_TRUE (runUntil (
        [&] { return progressText (panel).startsWith ("Loading...\n\nLoading PDF and converting to images...please wait"); }))
        << progressText (panel);

    go (1);
    EXPECT_TRUE (runUntil ([&] { return progressText (panel).endsWith ("Page 1 of 3"); })) << progressText (panel);

    // A second drop meanwhile, of this PDF or another, is neither wanted nor run.
    const auto other = pdfNamed ("Other.pdf");
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ other.getFullPathName() }));
    panel.filesDropped ({ other.getFullPathName() }, 10, 10);
    EXPECT_FALSE (scores.getChildFile ("Other").exists());

    go (2);
    EXPECT_TRUE (runUntil ([&] { return progressText (panel).endsWith ("Page 2 of 3"); })) << progressText (panel);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);

    // The buttons work meanwhile, and what they show is not overwritten by the progress.
    panel.buttonClicked (dynamic_cast<juce::Button*> (&childOf (panel, PanelChild::btnLicense)));
    const auto license = progressText (panel);
    EXPECT_FALSE (license.startsWith ("Loading...")) << license;
    go (3);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (progressText (panel), license);

    go (4);
    waitWhileConverting();
    EXPECT_TRUE (progressText (panel).startsWith ("ChordPro template copied to the clipboard")) << progressText (panel);
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("{songpartname: 3}"));
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ other.getFullPathName() })) << "drops are taken again afterwards";
}

TEST_F (ConversionJob, DamagedPagesAreNamedAfterTheTemplateIsCopied)
{
    installConverter (3, R"(echo "pdftopng: page 3 is damaged: a broken image" >&2
echo "pdftopng: page 1 could not be drawn: bad content" >&2
exit 5)");
    const auto shown = drop (pdfNamed ("Song.pdf"));

    EXPECT_TRUE (shown.startsWith ("ChordPro template copied to the clipboard\n\n")) << shown;
    EXPECT_TRUE (shown.endsWith ("Some pages of the PDF are damaged and may look incomplete: 1, 3. Check their images."))
        << shown;
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("{songpartname: 3}"));
}

TEST_F (ConversionJob, PanelClosedMidwayStopsTheConverterPolitely)
{
    installConverter (1, R"(trap 'rm -f "$2.part"; echo stopped > "$2.stopped"; exit 130' TERM
echo $$ > "$2.pid"; touch "$2.part"
while :; do sleep 0.01; done)");
    const auto folder = scores.getChildFile ("Song");

    {
        MainGUI closingPanel;
        closingPanel.filesDropped ({ pdfNamed ("Song.pdf").getFullPathName() }, 10, 10);
        ASSERT_TRUE (runUntil ([&] { return folder.getChildFile ("Song.part").exists(); }));
    }

    const auto pid = folder.getChildFile ("Song.pid").loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    EXPECT_NE (::kill (pid, 0), 0) << "the converter outlived the panel";
    EXPECT_TRUE (folder.getChildFile ("Song.stopped").exists()) << "it was not asked to stop";
    EXPECT_FALSE (folder.getChildFile ("Song.part").exists());
    EXPECT_TRUE (folder.getChildFile ("Song-000001.png").exists()) << "pages are kept";
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
}

TEST_F (ConversionJobOnAShare, DropWaitsForAShareThatStallsSaysWhichFolderAndGoesOnWhenItAnswers)
{
    installConverter (2);
    const auto pdf = pdfOnShare ("Song.pdf");
    share->stall();

    panel.filesDropped ({ pdf.getFullPathName() }, 10, 10);
    ASSERT_TRUE (runUntil ([&] { return progressText (panel).startsWith ("Waiting for the folder...\n\n"); }))
        << progressText (panel);
    EXPECT_TRUE (progressText (panel).contains ("\"" + pdf.getParentDirectory().getFullPathName() + "\""))
        << progressText (panel);

    // Meanwhile the window takes no other drop, and nothing has run.
    const auto other = pdfNamed ("Other.pdf");
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ other.getFullPathName() }));
    panel.filesDropped ({ other.getFullPathName() }, 10, 10);
    EXPECT_FALSE (scores.getChildFile ("Other").exists());
    EXPECT_FALSE ((temp / "converter.args").exists());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);

    share->answer();
    waitWhileConverting();

    EXPECT_TRUE (progressText (panel).startsWith ("ChordPro template copied to the clipboard\n\n"))
        << progressText (panel);
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains (
        pdf.getParentDirectory().getChildFile ("Song/Song-000002.png").getFullPathName()));
}

TEST_F (ConversionJobOnAShare, FolderThatDoesNotAnswerWithinTheLimitEndsTheDropAndLeavesTheClipboardAlone)
{
    struct Case
    {
        const char* stallsBeforeTheDrop; // which calls of the share wait ("" for none)
        const char* converterEnd;        // what the stand-in converter does after its pages
        bool converterRuns;
        const char* saysWhatWasLeft;
    };

    // Making the folder, listing it before the run, listing it after the run.
    const auto stallListing = "printf readdir > \"" + share->getControlFile().getFullPathName() + "\"; exit 0";
    const Case cases[] = {
        { "mkdir", "exit 0", false, "Nothing was converted." },
        { "readdir", "exit 0", false, "Nothing was converted." },
        { "", stallListing.toRawUTF8(), true, "No template was made." },
    };

    panel.setFolderWaitLimits ({ 1000, 200 });

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        (temp / "converter.args").deleteFile();
        installConverter (1, c.converterEnd);
        const auto pdf = pdfOnShare ("Song " + juce::String ((int) i) + ".pdf");
        if (*c.stallsBeforeTheDrop != 0)
            share->stall (c.stallsBeforeTheDrop);

        const auto shown = drop (pdf);

        EXPECT_TRUE (shown.startsWith ("The folder does not answer!\n\n")) << c.stallsBeforeTheDrop << ": " << shown;
        EXPECT_TRUE (shown.contains ("did not answer within 1 second")) << shown;
        EXPECT_TRUE (shown.contains (c.saysWhatWasLeft)) << shown;
        EXPECT_TRUE (share->isStalling()) << "the drop ended only when the share answered";
        EXPECT_EQ ((temp / "converter.args").exists(), c.converterRuns) << c.stallsBeforeTheDrop;
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);
        share->answer();
    }
}

TEST_F (ConversionJobOnAShare, PanelClosedWhileAFolderCallWaitsGoesAtOnce)
{
    installConverter (1);
    const auto pdf = pdfOnShare ("Song.pdf");
    share->stall();

    {
        MainGUI closingPanel;
        closingPanel.setFolderWaitLimits ({ 60000, 200 });
        closingPanel.filesDropped ({ pdf.getFullPathName() }, 10, 10);
        ASSERT_TRUE (runUntil ([&] { return progressText (closingPanel).startsWith ("Waiting for the folder..."); }));
    }

    // Had the panel waited for the call, it would still wait: the share has not answered.
    EXPECT_TRUE (share->isStalling());
    EXPECT_FALSE ((temp / "converter.args").exists());
}

TEST_F (ConversionJobOnAShare, ConverterOnAShareThatStopsAnsweringMidwayIsStoppedWithoutWaitingForIt)
{
    // The real converter, on a PDF of 41 pages; the share stops answering at page 2.
    ASSERT_TRUE (juce::File (CANTAPLEX_TEST_CONVERTER).copyFileTo (converter));
    converter.setExecutePermission (true);
    const juce::File score (CANTAPLEX_TEST_SCORE);
    share->stall ("-000002");

    // At the limit: asked to stop, killed, and given up while the share still waits.
    panel.setConversionTimeLimit (1500);
    const auto shown = drop (pdfOnShare ("Score.pdf", score));

    EXPECT_TRUE (shown.startsWith ("Conversion timed out!\n\n")) << shown;
    EXPECT_TRUE (share->isStalling());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), clipboardSentinel);

    // Closing the window midway: the polite stop does not wait for the share either.
    {
        MainGUI closingPanel;
        closingPanel.filesDropped ({ pdfOnShare ("Other Score.pdf", score).getFullPathName() }, 10, 10);
        // Its pages get their names only at the end: page 1 is written when its hidden file is.
        const auto folder = share->getServerFolder().getChildFile ("Set/Other Score");
        ASSERT_TRUE (runUntil ([&] { return folder.getNumberOfChildFiles (juce::File::findFiles, "*-000001*") > 0; }));
    }

    EXPECT_TRUE (share->isStalling());
}
