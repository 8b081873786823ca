/*
 * Pins down the text that makeChordProTemplate returns: one newline, then for each page another
 * newline, a numbered part line and an image line. The tests create no files, as the pages are
 * given only as paths. The first test compares whole texts, the second a total length, and the
 * third uses a list long enough to reach two-digit part numbers.
 */
#include "../../conversion/ChordProTemplate.h"

#include <gtest/gtest.h>

namespace
{
    juce::Array<juce::File> files (std::initializer_list<const char*> paths)
    {
        juce::Array<juce::File> list;
        // The literals hold UTF-8 bytes, such as \xc3\xa5 for one letter; decoding them here and
        // in the expected text keeps the two comparable.
        for (auto path : paths)
            list.add (juce::File (juce::String::fromUTF8 (path)));
        return list;
    }
} // namespace

TEST (ChordProTemplate, TextForPageLists)
{
    struct Case
    {
        juce::Array<juce::File> pages;
        const char* expected;
    };

    const Case cases[] = {
        { {}, "\n" },
        { files ({ "/d/S/S-000001.png" }), "\n\n{songpartname: 1}\n{image: \"/d/S/S-000001.png\" }\n" },
        { files ({ "/c/Scores/Autumn Song/Autumn Song-000001.png", "/c/Scores/Autumn Song/Autumn Song-000002.png" }),
          "\n\n{songpartname: 1}\n{image: \"/c/Scores/Autumn Song/Autumn Song-000001.png\" }\n"
          "\n{songpartname: 2}\n{image: \"/c/Scores/Autumn Song/Autumn Song-000002.png\" }\n" },
        // Parts follow the list's order, not the numbers in the names; paths go in unchanged.
        { files ({ "/d/My.Song.v2/Bl\xc3\xa5 sang-000007.png", "/d/a\\b/x-000001.png" }),
          "\n\n{songpartname: 1}\n{image: \"/d/My.Song.v2/Bl\xc3\xa5 sang-000007.png\" }\n"
          "\n{songpartname: 2}\n{image: \"/d/a\\b/x-000001.png\" }\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeChordProTemplate (c.pages), juce::String::fromUTF8 (c.expected));
}

TEST (ChordProTemplate, TwoPageExampleIs153Characters)
{
    // Paths as long as C:\Scores\Autumn Song\Autumn Song-00000N.png.
    const auto text = makeChordProTemplate (
        files ({ "/c/Scores/Autumn Song/Autumn Song-000001.png", "/c/Scores/Autumn Song/Autumn Song-000002.png" }));
    // One leading newline and two blocks of 76: 44 for the path and 32 for the text around it.
    EXPECT_EQ (text.length(), 153);
}

TEST (ChordProTemplate, ManyPagesNumberedWithoutPaddingAndNoCarriageReturns)
{
    juce::Array<juce::File> pages;
    for (int page = 1; page <= 12; ++page)
        pages.add (juce::File ("/d/S/S-" + juce::String (page).paddedLeft ('0', 6) + ".png"));

    const auto text = makeChordProTemplate (pages);
    auto lines = juce::StringArray::fromLines (text);

    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.endsWith ("\"/d/S/S-000012.png\" }\n"));
    // Whole lines are compared, so a padded {songpartname: 010} would not pass.
    EXPECT_TRUE (lines.contains ("{songpartname: 10}"));
    EXPECT_TRUE (lines.contains ("{songpartname: 12}"));
    EXPECT_FALSE (lines.contains ("{songpartname: 13}"));
}
