/*
 * Picks the page images of one base name out of folder listings and tells which of them a
 * conversion has written. The plain search and the snapshot share one name filter, so they agree
 * on what a page is. The snapshot is built from a listing taken before the run and later compared
 * with one taken after it.
 */
#include "PageImages.h"

namespace
{
    template <typename Use>
    void forEachPageImage (const FolderCalls::Answer& listing, const juce::String& baseName, Use use)
    {
        // The file name test is done here rather than with a wildcard, which would read
        // '*', '?' and ';' in a base name as pattern characters.
        for (const auto& entry : listing.files)
            if (isPageImageName (entry.file.getFileName(), baseName))
                use (entry);
    }
} // namespace

bool isPageImageName (const juce::String& fileName, const juce::String& baseName)
{
    const auto prefix = baseName + "-";
    const juce::String suffix (".png");

    // With base name "song", "song-.png" passes with nothing in between (5 + 4 = 9 characters),
    // and so does "song-live-1.png".
    return fileName.length() >= prefix.length() + suffix.length() && fileName.startsWithIgnoreCase (prefix)
           && fileName.endsWithIgnoreCase (suffix);
}

// Keeps the order of the listing; sortPageImages is a separate step.
juce::Array<juce::File> findPageImages (const FolderCalls::Answer& listing, const juce::String& baseName)
{
    juce::Array<juce::File> pages;
    forEachPageImage (listing, baseName, [&] (const FolderCalls::FileWithStamp& page) { pages.add (page.file); });
    return pages;
}

void sortPageImages (juce::Array<juce::File>& pages)
{
    std::sort (pages.begin(), pages.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
}

PageImageSnapshot::PageImageSnapshot (const FolderCalls::Answer& listingBefore, const juce::String& base)
    : baseName (base)
{
    forEachPageImage (listingBefore, baseName,
                      [this] (const FolderCalls::FileWithStamp& page)
                      { earlierPages.emplace (page.file.getFullPathName(), page.stamp); });
}

juce::Array<juce::File> PageImageSnapshot::pagesWrittenSince (const FolderCalls::Answer& listingNow) const
{
    juce::Array<juce::File> written;

    forEachPageImage (listingNow, baseName,
                      [&] (const FolderCalls::FileWithStamp& page)
                      {
                          const auto earlier = earlierPages.find (page.file.getFullPathName());

                          // The end() test must come first, since a path not in the map has no
                          // stamp to compare.
                          if (earlier == earlierPages.end() || page.stamp != earlier->second)
                              written.add (page.file);
                      });

    sortPageImages (written);
    return written;
}
