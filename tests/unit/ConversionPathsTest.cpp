#include "../../conversion/ConversionPaths.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <vector>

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

TEST (ConversionPaths, UnderWindowsRulesTheFolderIsNamedAsWindowsStoresIt)
{
    struct Case
    {
        const char* pdf;
        const char* baseName;
        const char* outputFolder;
        const char* pngRoot;
    };

    // Windows drops trailing spaces and dots when it makes the folder; the converter's root
    // and the page search must use the same name, or they look elsewhere.
    const Case cases[] = {
        { "/x/Amazing Grace .pdf", "Amazing Grace", "/x/Amazing Grace", "/x/Amazing Grace/Amazing Grace" },
        { "/x/Amazing Grace..pdf", "Amazing Grace", "/x/Amazing Grace", "/x/Amazing Grace/Amazing Grace" },
        { "/x/Song v2 . .pdf", "Song v2", "/x/Song v2", "/x/Song v2/Song v2" },
        { "/x/my.song.final.pdf", "my.song.final", "/x/my.song.final", "/x/my.song.final/my.song.final" },
        { "/x/ Intro.pdf", " Intro", "/x/ Intro", "/x/ Intro/ Intro" },
    };

    for (const auto& c : cases)
    {
        const auto paths = makeConversionPaths (c.pdf, FileNameRules::windows);
        EXPECT_EQ (paths.pdfPath, c.pdf);
        EXPECT_EQ (paths.baseName, c.baseName) << c.pdf;
        EXPECT_EQ (paths.outputFolder.getFullPathName(), c.outputFolder) << c.pdf;
        EXPECT_EQ (paths.pngRoot, c.pngRoot) << c.pdf;

        // Linux keeps the name as it is.
        EXPECT_EQ (makeConversionPaths (c.pdf, FileNameRules::posix).baseName,
                   juce::File (c.pdf).getFileNameWithoutExtension())
            << c.pdf;
    }
}

TEST (ConversionPaths, NamesThatCannotBeConvertedAreFoundFirst)
{
    using Problem = PdfNameProblem;

    struct Case
    {
        juce::String pdf;
        Problem onLinux;
        Problem onWindows;
    };

    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // A name as Windows hands it over, in UTF-16 units, decoded as the framework does.
    const auto utf16 = [] (std::initializer_list<int> units)
    {
        using Unit = juce::CharPointer_UTF16::CharType;
        std::vector<Unit> text;
        for (const auto unit : units)
            text.push_back (static_cast<Unit> (unit));
        text.push_back (0);
        return juce::String (juce::CharPointer_UTF16 (text.data()));
    };
    const auto longName = juce::String::repeatedString ("n", 256);

    const Case cases[] = {
        { "/x/Autumn Song.pdf", Problem::none, Problem::none },
        { utf8 ("/x/Bl\xc3\xa5 sang \xf0\x9f\x8e\xb5.pdf"), Problem::none, Problem::none },
        // Control characters anywhere in what the template's image lines carry.
        { "/x/Autumn\nSong.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { "/x/Autumn Song\r.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { "/x/Set\t1/Autumn Song.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { "/x/Sets\n2024/Autumn Song.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { "/x/Autumn\x1bSong.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { "/x/Autumn\x7fSong.pdf", Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { utf8 ("/x/Autumn\xc2\x85Song.pdf"), Problem::uncarriedCharacter, Problem::uncarriedCharacter }, // NEL
        { utf8 ("/x/Autumn\xc2\xa0Song.pdf"), Problem::none, Problem::none }, // a no-break space is fine
        // The line and paragraph separators are line breaks too.
        { utf8 ("/x/Autumn\xe2\x80\xa8Song.pdf"), Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        { utf8 ("/x/Sets\xe2\x80\xa9" "2024/Song.pdf"), Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        // A lone UTF-16 surrogate, as a Windows name may hold one, and as the framework
        // decodes it: alone, at the end, merged with a following surrogate into a value
        // beyond Unicode, or from a Linux name's bytes.
        { utf16 ({ '/', 'x', '/', 'A', 0xd800, 'B', '.', 'p', 'd', 'f' }), Problem::uncarriedCharacter,
          Problem::uncarriedCharacter },
        { utf16 ({ '/', 'x', '/', 'A', 0xdc00, '.', 'p', 'd', 'f' }), Problem::uncarriedCharacter,
          Problem::uncarriedCharacter },
        { utf16 ({ '/', 'x', 0xdbff, '/', 'S', 'o', 'n', 'g', '.', 'p', 'd', 'f' }), Problem::uncarriedCharacter,
          Problem::uncarriedCharacter },
        { utf16 ({ '/', 'x', '/', 'A', 0xdc00, 0xdc00, '.', 'p', 'd', 'f' }), Problem::uncarriedCharacter,
          Problem::uncarriedCharacter },
        { utf8 ("/x/A\xed\xa0\x80" "B.pdf"), Problem::uncarriedCharacter, Problem::uncarriedCharacter },
        // A whole pair is a character like any other.
        { utf16 ({ '/', 'x', '/', 'A', 0xd83c, 0xdfb5, '.', 'p', 'd', 'f' }), Problem::none, Problem::none },
        // Device names, which Windows will not make into a folder.
        { "/x/CON.pdf", Problem::none, Problem::reservedOnWindows },
        { "/x/con .pdf", Problem::none, Problem::reservedOnWindows },
        { "/x/Nul.live.pdf", Problem::none, Problem::reservedOnWindows },
        { "/x/LPT9.PDF", Problem::none, Problem::reservedOnWindows },
        { "/x/CONIN$.pdf", Problem::none, Problem::reservedOnWindows },
        { utf8 ("/x/COM\xc2\xb2.pdf"), Problem::none, Problem::reservedOnWindows },
        { "/x/COM10.pdf", Problem::none, Problem::none },
        { "/x/Concert.pdf", Problem::none, Problem::none },
        // Names Windows trims to nothing.
        { "/x/ . .pdf", Problem::none, Problem::nothingLeftOnWindows },
        { "/x/....pdf", Problem::none, Problem::nothingLeftOnWindows },
        // A folder name no Windows call takes.
        { "/x/" + longName + ".pdf", Problem::none, Problem::tooLongOnWindows },
        { "/x/" + longName + "/Song.pdf", Problem::none, Problem::tooLongOnWindows },
        { "/x/" + longName.dropLastCharacters (1) + ".pdf", Problem::none, Problem::none },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (findPdfNameProblem (makeConversionPaths (c.pdf, FileNameRules::posix), FileNameRules::posix),
                   c.onLinux)
            << c.pdf;
        EXPECT_EQ (findPdfNameProblem (makeConversionPaths (c.pdf, FileNameRules::windows), FileNameRules::windows),
                   c.onWindows)
            << c.pdf;
    }
}

TEST (ConversionPaths, CommandLinesLongerThanWindowsStartsAreFoundFirst)
{
    using Problem = PdfNameProblem;

    // The converter gets the PDF and the PNG root, each with the PDF's folder in it: a
    // folder of 16500 units makes the command line longer than Windows takes.
    const auto commandLineWith = [] (int folderLength)
    {
        const auto folder = "C:\\" + juce::String::repeatedString ("f", folderLength - 3);
        return juce::StringArray ("C:\\Program Files\\Cantaplex\\pdftopng.exe", "-progress", "-stop-at-eof",
                                  folder + "\\Song.pdf", folder + "\\Song\\Song");
    };

    struct Case
    {
        juce::StringArray commandLine;
        Problem onLinux;
        Problem onWindows;
    };

    const Case cases[] = {
        { commandLineWith (300), Problem::none, Problem::none },
        { commandLineWith (10000), Problem::none, Problem::none },
        { commandLineWith (16500), Problem::none, Problem::commandLineTooLongOnWindows },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (findCommandLineProblem (c.commandLine, FileNameRules::posix), c.onLinux);
        EXPECT_EQ (findCommandLineProblem (c.commandLine, FileNameRules::windows), c.onWindows);
    }
}
