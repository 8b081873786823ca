#pragma once

#include "../platform/FileStamp.h"

#include <juce_core/juce_core.h>
#include <map>

/**
    Finds the converter's page images in an output folder: the files directly in the
    folder (hidden ones too) named <base name>-<anything>.png, compared without regard
    to case and with the base name taken literally.
*/
juce::Array<juce::File> findPageImages (const juce::File& folder, const juce::String& baseName);

/** True when a file name is <base name>-<anything>.png, ignoring case. */
bool isPageImageName (const juce::String& fileName, const juce::String& baseName);

/** Sorts by full path, comparing without regard to case (so -10 comes before -9). */
void sortPageImages (juce::Array<juce::File>& pages);

/**
    Remembers the page images already in a folder before a conversion, so that the
    pages a run wrote can be told from those an earlier run left behind.

    A page counts as written by the run when it was not there before, or when it is
    another file now, or its size or modification time has changed (see FileStamp).
*/
class PageImageSnapshot
{
public:
    PageImageSnapshot (const juce::File& folder, const juce::String& baseName);

    /** The page images found now that the run wrote, sorted. */
    juce::Array<juce::File> pagesWrittenSince() const;

private:
    juce::File folder;
    juce::String baseName;
    std::map<juce::String, FileStamp> earlierPages; // by full path

    JUCE_DECLARE_NON_COPYABLE (PageImageSnapshot)
};
