/*
 * Builds the main panel without a window and checks its layout, texts, painting, drag filter and
 * the actions of its two buttons. Children are fetched by their PanelChild value through
 * childOf(), and a click is a direct call of buttonClicked() with the child. Painting is judged
 * from a snapshot, against a logo area worked out from the picture itself. The help test puts
 * scripts in the place of xdg-open and runs the message loop by hand, since timers such as the one
 * in AlertWatcher fire only while it runs.
 */
#include "PanelTestSupport.h"
#include "TestFiles.h"

#include <EmbeddedResources.h>
#include <gtest/gtest.h>

namespace
{
    // Fully opaque, as paintedArea() compares whole ARGB values, alpha included.
    const juce::Colour background (0xff363636);

    /** The bounding box of the pixels in an area that differ from the panel's background. */
    juce::Rectangle<int> paintedArea (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starts with the box inside out, each edge beyond the opposite side of the area, so the
        // first differing pixel sets all four. If no pixel differs, right stays below left and the
        // result is an empty rectangle.
        int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != background.getARGB())
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        // right and bottom are the last painted pixels and not one past them, hence the + 1:
        // columns 40 to 49 give a width of 10.
        return right < left ? juce::Rectangle<int>()
                            : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    /** The visible part of the logo within its own picture. */
    juce::Rectangle<int> visiblePartOfLogo (const juce::Image& logo)
    {
        // Inside out at first, as in paintedArea(). The picture must have at least one visible
        // pixel: with none, a logo 409 wide would give a width of -1 - 409 + 1 = -409.
        int left = logo.getWidth(), top = logo.getHeight(), right = -1, bottom = -1;

        // Pixels with an alpha of 128 or less are left out, so the faint rim of smoothed shapes
        // does not widen the box.
        for (int y = 0; y < logo.getHeight(); ++y)
            for (int x = 0; x < logo.getWidth(); ++x)
                if (logo.getPixelAt (x, y).getAlpha() > 128)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return { left, top, right - left + 1, bottom - top + 1 };
    }

    /** Finds the warning box while it is open, notes what it says and closes it. */
    struct AlertWatcher final : juce::Timer
    {
        // The timer fires on the message thread, so a box is noticed only while the test runs the
        // message loop. 20 ms is short against the second that the tests wait for a box.
        AlertWatcher() { startTimer (20); }
        ~AlertWatcher() override { stopTimer(); }

        void timerCallback() override
        {
            // The cast gives null when nothing is modal and also when something other than an
            // alert is, so only alert windows are counted.
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            {
                ++shown;
                title = alert->getName();
                description = alert->getDescription();
                buttons = alert->getNumButtons();
                // Comes last, since the box may be deleted once it is dismissed. Without it the
                // same box would be counted again at the next tick.
                alert->exitModalState (0);
            }
        }

        int shown = 0, buttons = 0;
        juce::String title, description;
    };
} // namespace

TEST (MainGUI, ChildBoundsAtTheInitialSizeAndWhenEnlarged)
{
    MainGUI panel;
    // The table below has nine rows, one for each child, so a child added to the panel fails here
    // and calls for a row of its own.
    ASSERT_EQ (panel.getNumChildComponents(), 9);

    struct Case
    {
        PanelChild child;
        juce::Rectangle<int> at460x400, at800x600;
    };

    // From 460x400 to 800x600 the panel grows by 340 and 200. teProgress grows by both (446 + 340
    // = 786, 160 + 200 = 360) and the labels above it stay put. The buttons move by both (338 +
    // 340 = 678, 340 + 200 = 540), while the labels at the foot only move down. The logo panel and
    // the progress bar get wider by 340.
    const Case cases[] = {
        { PanelChild::labelDropHint, { 4, 112, 444, 24 }, { 4, 112, 444, 24 } },
        { PanelChild::teProgress, { 4, 170, 446, 160 }, { 4, 170, 786, 360 } },
        { PanelChild::labelProgressCaption, { 4, 139, 150, 24 }, { 4, 139, 150, 24 } },
        { PanelChild::labelMakerNotice, { 0, 340, 344, 24 }, { 0, 540, 344, 24 } },
        { PanelChild::btnLicense, { 338, 340, 104, 24 }, { 678, 540, 104, 24 } },
        { PanelChild::labelConverterCredit, { 0, 370, 372, 24 }, { 0, 570, 372, 24 } },
        { PanelChild::pnlLogo, { 32, 8, 394, 88 }, { 32, 8, 734, 88 } },
        { PanelChild::btnAbout, { 338, 372, 104, 24 }, { 678, 572, 104, 24 } },
        // At the foot of the progress area, shown only while a conversion runs.
        { PanelChild::progressBar, { 12, 305, 430, 20 }, { 12, 505, 770, 20 } },
    };

    EXPECT_FALSE (childOf (panel, PanelChild::progressBar).isVisible());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 460, 400));
    for (const auto& c : cases)
        EXPECT_EQ (childOf (panel, c.child).getBounds(), c.at460x400) << (int)c.child;

    // Resizes the panel that was just checked, so the second set of bounds comes from laying out
    // again and not from the constructor. The children are moved within the call, with no message
    // loop.
    panel.setSize (800, 600);
    for (const auto& c : cases)
        EXPECT_EQ (childOf (panel, c.child).getBounds(), c.at800x600) << (int)c.child;
}

TEST (MainGUI, ChildrenHaveTheirNamesTextsAndSettings)
{
    MainGUI panel;

    // Two pairs of labels share a name, so a name is not enough to find a child.
    const std::pair<PanelChild, const char*> names[] = {
        { PanelChild::labelDropHint, "new label" },
        { PanelChild::teProgress, "teProgress" },
        { PanelChild::labelProgressCaption, "new label" },
        { PanelChild::labelMakerNotice, "labelLocation" },
        { PanelChild::btnLicense, "btnLicense" },
        { PanelChild::labelConverterCredit, "labelLocation" },
        { PanelChild::pnlLogo, "pnlLogo" },
        { PanelChild::btnAbout, "btnAbout" },
    };
    for (const auto& [child, name] : names)
        EXPECT_EQ (childOf (panel, child).getName(), juce::String (name));

    // A cast to a reference throws std::bad_cast if the child is of another type, so these lines
    // check the types as well.
    EXPECT_EQ (dynamic_cast<juce::Label&> (childOf (panel, PanelChild::labelDropHint)).getText(),
               "Drop a PDF file here to create ChordPro images and a template");
    EXPECT_EQ (dynamic_cast<juce::Label&> (childOf (panel, PanelChild::labelProgressCaption)).getText(),
               "Progress messages");
    // The credit names the makers of the converter the build ships (a build setting), in full:
    // the label must not squash it.
    auto& credit = dynamic_cast<juce::Label&> (childOf (panel, PanelChild::labelConverterCredit));
    // fromUTF8 is needed because the credit may hold letters outside ASCII, which juce::String
    // does not take from a plain char pointer.
    EXPECT_EQ (credit.getText(), juce::String::fromUTF8 (CANTAPLEX_CONVERTER_CREDIT));
    juce::GlyphArrangement creditGlyphs;
    // Lays the credit out on one line at its natural width, without the squeezing a label may do.
    // The check fails when that is wider than the label's 372 pixels less its left and right
    // borders.
    creditGlyphs.addLineOfText (credit.getFont(), credit.getText(), 0.0f, 0.0f);
    EXPECT_LE (creditGlyphs.getBoundingBox (0, -1, true).getWidth(),
               (float)credit.getBorderSize().subtractedFrom (credit.getLocalBounds()).getWidth());
    EXPECT_EQ (dynamic_cast<juce::Button&> (childOf (panel, PanelChild::btnLicense)).getButtonText(), "View license");
    EXPECT_EQ (dynamic_cast<juce::Button&> (childOf (panel, PanelChild::btnAbout)).getButtonText(), "Help...");

    for (auto child : { PanelChild::labelDropHint, PanelChild::labelProgressCaption, PanelChild::labelMakerNotice,
                        PanelChild::labelConverterCredit })
    {
        auto& label = dynamic_cast<juce::Label&> (childOf (panel, child));
        EXPECT_FALSE (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick());
        EXPECT_EQ (label.getFont().getHeight(), 15.0f);
    }

    auto& progress = dynamic_cast<juce::TextEditor&> (childOf (panel, PanelChild::teProgress));
    EXPECT_TRUE (progress.isReadOnly());
    EXPECT_TRUE (progress.isMultiLine());
    EXPECT_FALSE (progress.isCaretVisible());
    EXPECT_FALSE (progress.isPopupMenuEnabled());
    EXPECT_TRUE (progress.getText().isEmpty());
}

TEST (MainGUI, PaintsBackgroundSeparatorAndLogoWithItsProportions)
{
    const auto logo =
        juce::ImageCache::getFromMemory (EmbeddedResources::folionara_png, EmbeddedResources::folionara_pngSize);
    // The sums below use 409 and 72 as plain numbers, so a logo of another size has to stop the
    // test here.
    ASSERT_EQ (logo.getWidth(), 409);
    ASSERT_EQ (logo.getHeight(), 72);
    // In the logo's own pixels. Its transparent margin is left out, as paintedArea() cannot see it
    // in the snapshot either.
    const auto visible = visiblePartOfLogo (logo).toFloat();

    struct Case
    {
        int width, height;
    };

    for (const auto& size : { Case { 460, 400 }, Case { 1000, 500 } })
    {
        MainGUI panel;
        panel.setSize (size.width, size.height);
        // Draws the panel into an image although it is not on screen. One image pixel stands for
        // one panel pixel, so layout coordinates can be used unchanged.
        const auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds());

        EXPECT_EQ (snapshot.getPixelAt (2, 2), background);
        EXPECT_EQ (snapshot.getPixelAt (size.width - 2, 104), background);

        // The separator runs from x = 12 to 10 pixels short of the right edge on row 108.
        EXPECT_EQ (snapshot.getPixelAt (12, 108), juce::Colours::aliceblue);
        // At a width of 460 the last pixel of the line is 449 and 450 is background again. Looking
        // at both sides of each end fixes the length to the pixel.
        EXPECT_EQ (snapshot.getPixelAt (size.width - 11, 108), juce::Colours::aliceblue);
        EXPECT_EQ (snapshot.getPixelAt (11, 108), background);
        EXPECT_EQ (snapshot.getPixelAt (size.width - 10, 108), background);
        EXPECT_EQ (snapshot.getPixelAt (12, 107), background);

        // The logo is scaled to fit the logo panel, centred, its proportions kept.
        const juce::Rectangle<float> logoPanel (32.0f, 8.0f, (float)size.width - 66.0f, 88.0f);
        // The smaller ratio is the largest scale at which both sides still fit. At a width of 460
        // the width decides, 394 / 409 = 0.963 against 88 / 72 = 1.222; at 1000 the height does,
        // as 934 / 409 is 2.284. The two sizes thus cover both cases.
        const auto scale = juce::jmin (logoPanel.getWidth() / 409.0f, logoPanel.getHeight() / 72.0f);
        const auto drawn = juce::Rectangle<float> (409.0f * scale, 72.0f * scale).withCentre (logoPanel.getCentre());
        // Scales the visible part about the picture's own corner, then moves it to where that
        // corner is drawn.
        const auto expected = visible * scale + drawn.getPosition();

        // Only rows 0 to 106 are searched, because the separator on row 108 would stretch the box
        // over nearly the whole width.
        const auto painted = paintedArea (snapshot, { 0, 0, size.width, 107 }).toFloat();
        // Two pixels are allowed on each edge: scaling softens the edges, and the expected
        // position is rarely a whole number.
        EXPECT_NEAR (painted.getX(), expected.getX(), 2.0f) << size.width;
        EXPECT_NEAR (painted.getY(), expected.getY(), 2.0f) << size.width;
        EXPECT_NEAR (painted.getRight(), expected.getRight(), 2.0f) << size.width;
        EXPECT_NEAR (painted.getBottom(), expected.getBottom(), 2.0f) << size.width;
    }
}

TEST (MainGUI, AcceptsADragOfExactlyOnePdf)
{
    MainGUI panel;

    // The paths need not exist, so the answer may not depend on opening a file or asking the disk
    // about it. The count matters as well as the ending: two PDFs are refused although each alone
    // would do, and so is an empty list.
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "/Scores/Song.PDF" }, true },
        { { "/Scores/song.Pdf" }, true },
        { { "/Scores/a folder.pdf" }, true }, // only the text decides
        { { "/Scores/song.pdf.txt" }, false },
        { { "/Scores/Song.pdfx" }, false },
        { { "/Scores/Song" }, false },
        { { "/Scores/a.pdf", "/Scores/b.pdf" }, false },
        { {}, false },
    };

    for (const auto& [files, accepted] : cases)
        EXPECT_EQ (panel.isInterestedInFileDrag (files), accepted) << files.joinIntoString (", ");
}

TEST (MainGUI, ShowMessagePutsTitleEmptyLineAndBody)
{
    MainGUI panel;

    // An empty title or body still leaves both line ends in place, so the body begins on the third
    // line in each case.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "Loading...", "Loading PDF and converting to images...please wait",
          "Loading...\n\nLoading PDF and converting to images...please wait" },
        { "Title", "", "Title\n\n" },
        { "", "Body", "\n\nBody" },
    };

    for (const auto& [title, body, expected] : cases)
    {
        panel.showMessage (title, body);
        EXPECT_EQ (progressText (panel), juce::String (expected));
    }

    panel.showMessage ("Loading...", "Loading PDF and converting to images...please wait");
    // Exactly 3 lines means that no line ends were put into the long body; wrapping it to the
    // width of the area is a matter of display only.
    EXPECT_EQ (juce::StringArray::fromLines (progressText (panel)).size(), 3);
}

TEST (MainGUI, ViewLicenseShowsTheDisclaimerEveryTime)
{
    MainGUI panel;
    auto* licenseButton = dynamic_cast<juce::Button*> (&childOf (panel, PanelChild::btnLicense));

    // Fills the area first, so that the check for "shown before" can tell replaced text from added
    // text.
    panel.showMessage ("Something else", "shown before");
    panel.buttonClicked (licenseButton);
    const auto first = progressText (panel);

    EXPECT_TRUE (first.startsWith ("License\n\n"));
    EXPECT_TRUE (first.contains ("WITHOUT ANY WARRANTY"));
    EXPECT_TRUE (first.contains ("GNU General Public License"));
    EXPECT_TRUE (first.contains ("GNU Affero General Public License"));
    // The credit must stand at the start of the last line, with nothing after it, not even a line
    // end.
    EXPECT_TRUE (first.endsWith ("\n" + juce::String::fromUTF8 (CANTAPLEX_CONVERTER_CREDIT)));
    EXPECT_FALSE (first.contains ("shown before"));

    // A second click must neither add the text again nor hide it.
    panel.buttonClicked (licenseButton);
    EXPECT_EQ (progressText (panel), first);
}

TEST (MainGUI, HelpWarnsOnlyWhenTheBrowserCannotBeOpened)
{
    TemporaryFolder temp;
    const auto bin = temp / "bin";
    // The scripts below are written to this folder as xdg-open, so it has to be searched before
    // the folder of a real one, or the test would open a browser.
    const ScopedPathPrefix path (bin);
    const auto launchedWith = temp / "launched.txt";
    const auto ended = temp / "ended";

    struct Case
    {
        const char* launcher;
        // Expected when the launcher ends with a status other than 0 or by a signal, however late
        // that is.
        bool warns;
    };

    // Each launcher notes its arguments, then what it does, and marks its end.
    const Case cases[] = {
        { "touch \"$ENDED\"; exit 0", false },
        { "touch \"$ENDED\"; exit 3", true }, // xdg-open found no browser
        { "touch \"$ENDED\"; kill -KILL $$", true },
        { "sleep 3; touch \"$ENDED\"; exit 0", false }, // a browser in the foreground, closed later
        { "sleep 3; touch \"$ENDED\"; exit 4", true },  // a launcher that fails late
    };

    for (const auto& c : cases)
    {
        // $LAUNCHED and $ENDED are replaced by the paths before the script is written, so the
        // launcher needs no environment variables. The file "ended" is made just before the exit
        // or the kill, as nothing can be written after that.
        writeScript (bin.getChildFile ("xdg-open"),
                     ("printf '%s' \"$*\" > \"$LAUNCHED\"; " + juce::String (c.launcher))
                         .replace ("$LAUNCHED", launchedWith.getFullPathName())
                         .replace ("$ENDED", ended.getFullPathName()));
        // Files left over from the case before would end the wait below at once or pass for the
        // work of this launcher.
        launchedWith.deleteFile();
        ended.deleteFile();

        MainGUI panel;
        // Gives the last check of the case something to compare: the help button must leave the
        // progress text alone, whether it warns or not.
        panel.showMessage ("Kept", "as it was");

        AlertWatcher watcher;
        panel.buttonClicked (dynamic_cast<juce::Button*> (&childOf (panel, PanelChild::btnAbout)));

        // The click returns at once, whatever the launcher does.
        if (juce::String (c.launcher).startsWith ("sleep"))
        {
            // The file is made only after 3 seconds of sleep, so it can be here already only if
            // the click took that long.
            EXPECT_FALSE (ended.exists()) << "the click waited for the launcher: " << c.launcher;
        }

        // The launcher's outcome is looked at on a timer, while the window goes on.
        for (int i = 0; i < 1000 && ! ended.exists(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // The panel needs a little time to see that the launcher has ended and to open the box. A
        // case without a warning uses up the whole second, which gives a wrong warning the chance
        // to appear.
        for (int i = 0; i < 100 && watcher.shown == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_TRUE (launchedWith.loadFileAsString().startsWith ("https://")) << c.launcher;
        EXPECT_EQ (watcher.shown, c.warns ? 1 : 0) << c.launcher;
        if (c.warns)
        {
            EXPECT_EQ (watcher.title, "Warning");
            EXPECT_TRUE (watcher.description.contains ("Could not open your default browser"));
            EXPECT_EQ (watcher.buttons, 1);
        }
        EXPECT_EQ (progressText (panel), "Kept\n\nas it was");
    }

    // No launcher at all.
    const ScopedPathPrefix onlyAnEmptyFolder (temp / "empty", false);

    // Here no launcher can be started, so there is no "ended" file to wait for and the loop waits
    // for the box alone, for about a second.
    MainGUI panel;
    AlertWatcher watcher;
    panel.buttonClicked (dynamic_cast<juce::Button*> (&childOf (panel, PanelChild::btnAbout)));
    for (int i = 0; i < 100 && watcher.shown == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (watcher.shown, 1);
}
