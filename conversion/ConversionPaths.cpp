#include "ConversionPaths.h"
#include "../platform/LongPaths.h"
#include "../platform/WindowsPathRules.h"

ConversionPaths makeConversionPaths (const juce::String& pdfPath, FileNameRules rules)
{
    const juce::File pdf (pdfPath);

    ConversionPaths paths;
    paths.pdfPath = pdfPath;
    paths.baseName = pdf.getFileNameWithoutExtension();

    if (rules == FileNameRules::windows)
        paths.baseName = WindowsPathRules::storedName (paths.baseName);

    paths.outputFolder =
        juce::File (juce::File::addTrailingSeparator (pdf.getParentDirectory().getFullPathName()) + paths.baseName);
    paths.pngRoot = juce::File::addTrailingSeparator (paths.outputFolder.getFullPathName()) + paths.baseName;
    return paths;
}

namespace
{
    bool holdsControlCharacter (const juce::String& text)
    {
        for (auto character = text.getCharPointer(); ! character.isEmpty(); ++character)
        {
            const auto code = *character;

            if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
                return true;
        }

        return false;
    }
} // namespace

PdfNameProblem findPdfNameProblem (const ConversionPaths& paths, FileNameRules rules)
{
    // The PNG root holds every part of the paths that the template's image lines carry.
    if (holdsControlCharacter (paths.pngRoot))
        return PdfNameProblem::controlCharacter;

    if (rules == FileNameRules::windows)
    {
        if (paths.baseName.isEmpty())
            return PdfNameProblem::nothingLeftOnWindows;

        if (WindowsPathRules::isReservedDeviceName (paths.baseName))
            return PdfNameProblem::reservedOnWindows;

        if (WindowsPathRules::exceedsLimits (paths.outputFolder.getFullPathName()))
            return PdfNameProblem::tooLongOnWindows;
    }

    return PdfNameProblem::none;
}

juce::Result createOutputFolder (const ConversionPaths& paths)
{
    if (paths.baseName == "." || paths.baseName == "..")
        return juce::Result::fail ("a folder cannot be named \"" + paths.baseName + "\"");

    return LongPaths::createFolder (paths.outputFolder);
}
