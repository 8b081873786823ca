#include "../../conversion/ConversionPaths.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

TEST (ConversionPaths, DerivesBaseNameOutputFolderAndPngRoot)
{
    struct Case
    {
        const char* pdf;
        const char* baseName;
        const char* outputFolder;
        const char* pngRoot;
    };

    const Case cases[] = {
        { "/home/u/Scores/Autumn Song.pdf", "Autumn Song", "/home/u/Scores/Autumn Song",
          "/home/u/Scores/Autumn Song/Autumn Song" },
        { "/x/my.song.final.pdf", "my.song.final", "/x/my.song.final", "/x/my.song.final/my.song.final" },
        { "/x/my.dir/Song.PDF", "Song", "/x/my.dir/Song", "/x/my.dir/Song/Song" },
        { "/Song.pdf", "Song", "/Song", "/Song/Song" },
        { "/x/.pdf", ".pdf", "/x/.pdf", "/x/.pdf/.pdf" },
        { "/x/Bl\xc3\xa5 sang; \"live\", $(v2).pdf", "Bl\xc3\xa5 sang; \"live\", $(v2)",
          "/x/Bl\xc3\xa5 sang; \"live\", $(v2)",
          "/x/Bl\xc3\xa5 sang; \"live\", $(v2)/Bl\xc3\xa5 sang; \"live\", $(v2)" },
    };

    for (const auto& c : cases)
    {
        const auto paths = makeConversionPaths (juce::String::fromUTF8 (c.pdf));
        EXPECT_EQ (paths.pdfPath, juce::String::fromUTF8 (c.pdf));
        EXPECT_EQ (paths.baseName, juce::String::fromUTF8 (c.baseName)) << c.pdf;
        EXPECT_EQ (paths.outputFolder.getFullPathName(), juce::String::fromUTF8 (c.outputFolder)) << c.pdf;
        EXPECT_EQ (paths.pngRoot, juce::String::fromUTF8 (c.pngRoot)) << c.pdf;
    }
}

TEST (ConversionPaths, OutputFolderIsCreatedBesideThePdfAndReusedWhenPresent)
{
    TemporaryFolder temp;
    const auto paths = makeConversionPaths ((temp / "Song.pdf").getFullPathName());

    ASSERT_TRUE (createOutputFolder (paths).wasOk());
    EXPECT_TRUE ((temp / "Song").isDirectory());
    EXPECT_TRUE (createOutputFolder (paths).wasOk());
}

TEST (ConversionPaths, OutputFolderThatCannotBeMadeFails)
{
    TemporaryFolder temp;
    (temp / "Taken").replaceWithText ("a file with the folder's name");
    (temp / "sub").createDirectory();

    const juce::String pdfs[] = {
        (temp / "Taken.pdf").getFullPathName(),
        (temp / ".pdf").getFullPathName(),       // the folder would be the PDF itself
        (temp / "sub/...pdf").getFullPathName(), // base name "..": would be above the PDF's folder
        (temp / "sub/..pdf").getFullPathName(),  // base name ".": would be the PDF's own folder
    };

    for (const auto& pdf : pdfs)
    {
        if (pdf.endsWith ("/.pdf"))
            juce::File (pdf).replaceWithText ("%PDF-1.4");

        const auto result = createOutputFolder (makeConversionPaths (pdf));
        EXPECT_TRUE (result.failed()) << pdf;
        EXPECT_FALSE (result.getErrorMessage().isEmpty()) << pdf;
    }
}
