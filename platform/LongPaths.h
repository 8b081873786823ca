#pragma once

#include <juce_core/juce_core.h>

/**
    The file-system calls of a conversion that the framework's own do not do at every
    length: on Windows its calls take plain paths, which fail from about 260 characters
    on, so these use the extended-length form there (see WindowsPathRules::forFileCalls).
    Elsewhere they are the framework's calls.
*/
namespace LongPaths
{
    /** Creates the folder and any missing folder above it; an existing folder is fine. */
    juce::Result createFolder (const juce::File& folder);

    /** The files directly inside a folder, hidden ones included, folders left out. */
    juce::Array<juce::File> filesIn (const juce::File& folder);
} // namespace LongPaths
