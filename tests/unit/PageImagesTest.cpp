/*
 * Checks how page images named after a base name are found in a folder, put in order and told
 * apart from pages an earlier run left there. Each test builds real files in its own temporary
 * folder, except the name and sort tests, which need no disk. A folder listing feeds both the
 * search and the snapshot. The snapshot must be built before the files change, and a second
 * listing taken afterwards is compared with it.
 */
#include "../../conversion/PageImages.h"
#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{
    // Keeps the order of the files, so comparing its result checks the sorting as well as the
    // selection.
    juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFileName());
        return names;
    }

    // Replaces the whole content, so the text's length sets the file size: "old", "new" and the
    // default are three bytes each, and swapping one for another leaves the size unchanged.
    void touch (const juce::File& file, const juce::String& content = "png")
    {
        file.replaceWithText (content);
    }

    // The tests save and put back write times through std::filesystem because juce::Time counts
    // whole milliseconds and could lose part of the original time.
    std::filesystem::path pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    // Call this again after changing files: an answer obtained earlier describes the folder as it
    // was then.
    FolderCalls::Answer listing (const juce::File& folder)
    {
        return FolderCalls::call (FolderCalls::Kind::listFiles, folder);
    }
} // namespace

TEST (PageImages, NameMatchesBaseNameHyphenAnythingPngIgnoringCase)
{
    struct Case
    {
        const char* fileName;
        const char* baseName;
        bool matches;
    };

    const Case cases[] = {
        { "Autumn Song-000001.png", "Autumn Song", true },
        { "autumn song-000001.PNG", "Autumn Song", true },
        { "Autumn Song-.png", "Autumn Song", true },
        { "Autumn Song-cover.png", "Autumn Song", true },
        { "Autumn Song.png", "Autumn Song", false },
        { "Autumn Song-000001.png.txt", "Autumn Song", false },
        { "Autumn Song-000001.jpg", "Autumn Song", false },
        { "Cover.png", "Autumn Song", false },
        { "Other Song-000001.png", "Autumn Song", false },
        { "Autumn-000001.png", "Autumn Song", false },
        { "A;B-000001.png", "A;B", true },  // a semicolon is no pattern separator
        { "AxB-000001.png", "A?B", false }, // nor is a question mark a wildcard
        { "Anything-000001.png", "*", false },
        { "*-000001.png", "*", true },
        { "Say \"hi\", now-000001.png", "Say \"hi\", now", true },
        { "-.png", "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPageImageName (c.fileName, c.baseName), c.matches) << c.fileName << " / " << c.baseName;
}

TEST (PageImages, SearchListsMatchingFilesDirectlyInTheFolderOnly)
{
    TemporaryFolder temp;
    for (auto name : { "Song-000001.png", "song-000002.PNG", ".Song-hidden.png", "Song-000003.png.part", "Cover.png",
                       "Song.png", "Songbook-000001.png" })
        touch (temp / name);

    (temp / "Song-folder.png").createDirectory();
    (temp / "sub").createDirectory();
    // This name would match in the folder itself, so its absence from the result shows that
    // subfolders are not searched.
    touch (temp / "sub/Song-000009.png");

    // The search is not relied on for order, so the pages are sorted before their names are
    // compared.
    auto pages = findPageImages (listing (temp.get()), "Song");
    sortPageImages (pages);

    // The directory "Song-folder.png" matches by name but is no file. ".Song-hidden.png" drops out
    // because it starts with a dot instead of the base name, and "Songbook-000001.png" because no
    // hyphen follows "Song".
    EXPECT_EQ (namesOf (pages), juce::StringArray ({ "Song-000001.png", "song-000002.PNG" }));

    // Hidden files count when their names match.
    touch (temp / ".x-000001.png");
    EXPECT_EQ (namesOf (findPageImages (listing (temp.get()), ".x")), juce::StringArray ({ ".x-000001.png" }));
}

TEST (PageImages, SortIgnoresCaseAndComparesCharacterByCharacter)
{
    const juce::Array<juce::File> unsorted { juce::File ("/d/S/Autumn Song-000002.png"),
                                             juce::File ("/d/S/autumn song-000001.png"),
                                             juce::File ("/d/S/Autumn Song-9.png"),
                                             juce::File ("/d/S/Autumn Song-10.png") };
    // Sorting works in place, so it gets a copy of the constant list.
    auto pages = unsorted;
    sortPageImages (pages);

    // Digits are compared as characters, not as numbers: "10" comes before "9" because '1' is less
    // than '9'. Zero-padded page numbers therefore sort in page order.
    EXPECT_EQ (namesOf (pages), juce::StringArray ({ "autumn song-000001.png", "Autumn Song-000002.png",
                                                     "Autumn Song-10.png", "Autumn Song-9.png" }));
}

TEST (PageImageSnapshot, ListsOnlyPagesWrittenAfterTheSnapshot)
{
    TemporaryFolder temp;
    for (int page = 1; page <= 12; ++page)
        touch (temp / juce::String::formatted ("Song-%06d.png", page), "old");
    touch (temp / "Cover.png");

    const PageImageSnapshot before (listing (temp.get()), "Song");

    // The run rewrites the first ten pages as a converter does: a new file of the same
    // size renamed over the old one. On a file system with coarse timestamps (FAT: 2 s)
    // the new page can carry the old one's time, so it gets exactly that time here.
    for (int page = 1; page <= 10; ++page)
    {
        const auto finalFile = temp / juce::String::formatted ("Song-%06d.png", page);
        const auto partFile = temp / juce::String::formatted ("Song-%06d.part", page);
        // Read before the move, while the name still leads to the old page.
        const auto oldTime = std::filesystem::last_write_time (pathOf (finalFile));
        // Written while the old page still exists, so the two are separate files although their
        // sizes agree.
        touch (partFile, "new");
        ASSERT_TRUE (partFile.moveFileTo (finalFile));
        std::filesystem::last_write_time (pathOf (finalFile), oldTime);
    }

    const auto written = before.pagesWrittenSince (listing (temp.get()));

    // Pages 11 and 12 match the base name but were not rewritten, so only ten of the twelve count.
    ASSERT_EQ (written.size(), 10);
    EXPECT_EQ (written.getFirst().getFileName(), "Song-000001.png");
    EXPECT_EQ (written.getLast().getFileName(), "Song-000010.png");
    EXPECT_TRUE ((temp / "Song-000012.png").existsAsFile()) << "earlier pages stay on disk";
}

TEST (PageImageSnapshot, CountsNewPagesAndPagesRewrittenInPlace)
{
    TemporaryFolder temp;
    const auto rewritten = temp / "Song-000001.png";
    touch (rewritten, "old");

    // Give the old page a time in the past, as an earlier run would have.
    std::filesystem::last_write_time (pathOf (rewritten),
                                      std::filesystem::file_time_type::clock::now() - std::chrono::hours (1));

    const PageImageSnapshot before (listing (temp.get()), "Song");
    // With nothing written yet the answer must be empty, so the two pages found below come from
    // the writes that follow.
    EXPECT_TRUE (before.pagesWrittenSince (listing (temp.get())).isEmpty());

    touch (rewritten, "new");
    touch (temp / "Song-000002.png");

    EXPECT_EQ (namesOf (before.pagesWrittenSince (listing (temp.get()))),
               juce::StringArray ({ "Song-000001.png", "Song-000002.png" }));
}

TEST (PageImageSnapshot, PageRewrittenInPlaceWithItsOldTimeCountsWhenItsSizeChanged)
{
    TemporaryFolder temp;
    const auto page = temp / "Song-000001.png";
    touch (page, "old");
    const auto oldTime = std::filesystem::last_write_time (pathOf (page));

    const PageImageSnapshot before (listing (temp.get()), "Song");

    touch (page, "a longer page");
    // With the old time put back, the time no longer shows the rewrite, but the size has grown
    // from 3 to 13 bytes.
    std::filesystem::last_write_time (pathOf (page), oldTime);
    EXPECT_EQ (namesOf (before.pagesWrittenSince (listing (temp.get()))), juce::StringArray ({ "Song-000001.png" }));
}

TEST (PageImageSnapshot, PageLeftAloneIsNotCounted)
{
    TemporaryFolder temp;
    touch (temp / "Song-000001.png", "old");
    const PageImageSnapshot before (listing (temp.get()), "Song");

    // Reading a page leaves it what it was.
    EXPECT_EQ ((temp / "Song-000001.png").loadFileAsString(), "old");
    // Reading may change a file's access time, but not its size or modification time.
    EXPECT_TRUE (before.pagesWrittenSince (listing (temp.get())).isEmpty());
}

TEST (PageImageSnapshot, FolderThatDoesNotExistHasNoPages)
{
    TemporaryFolder temp;
    // Joining the name only forms a path and creates nothing, so both listings are of a folder
    // that is absent.
    const PageImageSnapshot before (listing (temp / "missing"), "Song");
    EXPECT_TRUE (before.pagesWrittenSince (listing (temp / "missing")).isEmpty());
}
