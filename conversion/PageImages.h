#pragma once

#include "../platform/FolderCalls.h"

#include <juce_core/juce_core.h>
#include <map>

/**
    Finds the converter's page images in a listing of an output folder (FolderCalls):
    the files directly in the folder (hidden ones too) named <base name>-<anything>.png,
    compared without regard to case and with the base name taken literally.
*/
juce::Array<juce::File> findPageImages (const FolderCalls::Answer& listing, const juce::String& baseName);

/** True when a file name is <base name>-<anything>.png, ignoring case. */
bool isPageImageName (const juce::String& fileName, const juce::String& baseName);

/** Sorts by full path, comparing without regard to case (so -10 comes before -9). */
void sortPageImages (juce::Array<juce::File>& pages);

/**
    Remembers the page images already in a folder before a conversion, so that the
    pages a run wrote can be told from those an earlier run left behind.

    A page counts as written by the run when it was not there before, or when it is
    another file now, or its size or modification time has changed (see FileStamp).
    It works on listings of the folder, made where a slow share cannot hold up the
    window (DetachedFolderCall).
*/
class PageImageSnapshot
{
public:
    /** Takes the page images of a listing of the folder made before the run. */
    PageImageSnapshot (const FolderCalls::Answer& listingBefore, const juce::String& baseName);

    /** The page images of a listing made after the run that the run wrote, sorted. */
    juce::Array<juce::File> pagesWrittenSince (const FolderCalls::Answer& listingNow) const;

private:
    juce::String baseName;
    std::map<juce::String, FileStamp> earlierPages; // by full path

    JUCE_DECLARE_NON_COPYABLE (PageImageSnapshot)
};
