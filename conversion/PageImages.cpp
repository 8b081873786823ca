#include "PageImages.h"
#include "../platform/LongPaths.h"

bool isPageImageName (const juce::String& fileName, const juce::String& baseName)
{
    const auto prefix = baseName + "-";
    const juce::String suffix (".png");

    return fileName.length() >= prefix.length() + suffix.length() && fileName.startsWithIgnoreCase (prefix)
           && fileName.endsWithIgnoreCase (suffix);
}

juce::Array<juce::File> findPageImages (const juce::File& folder, const juce::String& baseName)
{
    juce::Array<juce::File> pages;

    // The file name test is done here rather than with a wildcard, which would read
    // '*', '?' and ';' in a base name as pattern characters.
    for (const auto& file : LongPaths::filesIn (folder))
        if (isPageImageName (file.getFileName(), baseName))
            pages.add (file);

    return pages;
}

void sortPageImages (juce::Array<juce::File>& pages)
{
    std::sort (pages.begin(), pages.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
}

PageImageSnapshot::PageImageSnapshot (const juce::File& folderToWatch, const juce::String& base)
    : folder (folderToWatch)
    , baseName (base)
{
    for (const auto& page : findPageImages (folder, baseName))
        if (const auto stamp = stampOf (page))
            earlierPages.emplace (page.getFullPathName(), *stamp);
}

juce::Array<juce::File> PageImageSnapshot::pagesWrittenSince() const
{
    juce::Array<juce::File> written;

    for (const auto& page : findPageImages (folder, baseName))
    {
        const auto earlier = earlierPages.find (page.getFullPathName());

        if (earlier == earlierPages.end() || stampOf (page) != earlier->second)
            written.add (page);
    }

    sortPageImages (written);
    return written;
}
