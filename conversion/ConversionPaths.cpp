/*
 * Derives the output folder and page prefix from a dropped PDF's path, and checks them before
 * anything is written. makeConversionPaths comes first; its result goes to findPdfNameProblem,
 * which must be given the same rules, and then to createOutputFolder, the one function here that
 * changes the disk. Problems of the name come back as enum values, folder failures as a
 * juce::Result with a reason.
 */
#include "ConversionPaths.h"
#include "../platform/FolderCalls.h"
#include "../platform/WindowsCommandLine.h"
#include "../platform/WindowsPathRules.h"

ConversionPaths makeConversionPaths (const juce::String& pdfPath, FileNameRules rules)
{
    const juce::File pdf (pdfPath);

    ConversionPaths paths;
    paths.pdfPath = pdfPath;
    paths.baseName = pdf.getFileNameWithoutExtension();

    // Done before the paths are joined, so that the folder and the page prefix both get the
    // shortened name.
    if (rules == FileNameRules::windows)
        paths.baseName = WindowsPathRules::storedName (paths.baseName);

    // For /music/Song.v2.pdf the base name is "Song.v2", the folder /music/Song.v2 and the PNG
    // root /music/Song.v2/Song.v2.
    paths.outputFolder =
        juce::File (juce::File::addTrailingSeparator (pdf.getParentDirectory().getFullPathName()) + paths.baseName);
    paths.pngRoot = juce::File::addTrailingSeparator (paths.outputFolder.getFullPathName()) + paths.baseName;
    return paths;
}

namespace
{
    bool holdsCharacterTheTemplateCannotCarry (const juce::String& text)
    {
        for (auto character = text.getCharPointer(); ! character.isEmpty(); ++character)
        {
            // Unsigned, because a wide character may be a signed type, and a negative value would
            // slip past the upper bound below.
            const auto code = static_cast<juce::uint32> (*character);

            const auto isControl = code < 0x20 || (code >= 0x7f && code <= 0x9f);
            const auto isLineOrParagraphSeparator = code == 0x2028 || code == 0x2029;
            // What the framework's decoders leave of a lone UTF-16 surrogate: the surrogate
            // itself, or one merged with the next unit into a value beyond Unicode.
            const auto isNoCharacter = (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff;

            if (isControl || isLineOrParagraphSeparator || isNoCharacter)
                return true;
        }

        return false;
    }
} // namespace

PdfNameProblem findPdfNameProblem (const ConversionPaths& paths, FileNameRules rules)
{
    // The PNG root holds every part of the paths that the template's image lines carry.
    if (holdsCharacterTheTemplateCannotCarry (paths.pngRoot))
        return PdfNameProblem::uncarriedCharacter;

    if (rules == FileNameRules::windows)
    {
        // Comes before the other Windows checks, as an empty name would make the output folder the
        // PDF's own folder.
        if (paths.baseName.isEmpty())
            return PdfNameProblem::nothingLeftOnWindows;

        if (WindowsPathRules::isReservedDeviceName (paths.baseName))
            return PdfNameProblem::reservedOnWindows;

        if (WindowsPathRules::exceedsLimits (paths.outputFolder.getFullPathName()))
            return PdfNameProblem::tooLongOnWindows;
    }

    return PdfNameProblem::none;
}

PdfNameProblem findCommandLineProblem (const juce::StringArray& commandLine, FileNameRules rules)
{
    if (rules == FileNameRules::windows && exceedsWindowsCommandLine (commandLine))
        return PdfNameProblem::commandLineTooLongOnWindows;

    return PdfNameProblem::none;
}

juce::Result checkOutputFolderName (const ConversionPaths& paths)
{
    // A PDF named "..pdf" has the base name ".", and "...pdf" has "..".
    if (paths.baseName == "." || paths.baseName == "..")
        return juce::Result::fail ("a folder cannot be named \"" + paths.baseName + "\"");

    return juce::Result::ok();
}

juce::Result createOutputFolder (const ConversionPaths& paths)
{
    if (const auto refused = checkOutputFolderName (paths); refused.failed())
        return refused;

    const auto made = FolderCalls::call (FolderCalls::Kind::createFolder, paths.outputFolder);
    return made.succeeded ? juce::Result::ok() : juce::Result::fail (made.error);
}
