#include "ConversionPaths.h"

ConversionPaths makeConversionPaths (const juce::String& pdfPath)
{
    const juce::File pdf (pdfPath);

    ConversionPaths paths;
    paths.pdfPath = pdfPath;
    paths.baseName = pdf.getFileNameWithoutExtension();
    paths.outputFolder = juce::File (pdf.getParentDirectory().getFullPathName()
                                     + juce::File::getSeparatorString() + paths.baseName);
    paths.pngRoot = paths.outputFolder.getFullPathName() + juce::File::getSeparatorString() + paths.baseName;
    return paths;
}
