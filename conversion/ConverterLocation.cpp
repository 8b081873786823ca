/*
 * Names the converter for the platform and builds its path below the program's folder.
 */
#include "ConverterLocation.h"

#if JUCE_WINDOWS
const juce::String converterFileName ("pdftopng.exe");
#else
const juce::String converterFileName ("pdftopng");
#endif

juce::String converterPathBeside (const juce::File& folder)
{
    // The result is plain text; whether a file exists there is left to the caller.
    const auto separator = juce::File::getSeparatorString();
    return folder.getFullPathName() + separator + ".Contents" + separator + "Resources" + separator + converterFileName;
}

juce::File programFolder()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory();
}
