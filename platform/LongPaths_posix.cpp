/*
 * Hands both calls straight to the framework, whose plain paths need no other form here.
 */
#include "LongPaths.h"

namespace LongPaths
{
    juce::Result createFolder (const juce::File& folder)
    {
        return folder.createDirectory();
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }
} // namespace LongPaths
