#include "ConversionPaths.h"

ConversionPaths makeConversionPaths (const juce::String& pdfPath)
{
    const juce::File pdf (pdfPath);

    ConversionPaths paths;
    paths.pdfPath = pdfPath;
    paths.baseName = pdf.getFileNameWithoutExtension();
    paths.outputFolder =
        juce::File (juce::File::addTrailingSeparator (pdf.getParentDirectory().getFullPathName()) + paths.baseName);
    paths.pngRoot = juce::File::addTrailingSeparator (paths.outputFolder.getFullPathName()) + paths.baseName;
    return paths;
}

juce::Result createOutputFolder (const ConversionPaths& paths)
{
    if (paths.baseName == "." || paths.baseName == "..")
        return juce::Result::fail ("a folder cannot be named \"" + paths.baseName + "\"");

    return paths.outputFolder.createDirectory();
}
