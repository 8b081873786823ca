#include "PageImages.h"

#include <filesystem>

namespace
{
    std::filesystem::path toFileSystemPath (const juce::File& file)
    {
#if JUCE_WINDOWS
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
        return std::filesystem::path (file.getFullPathName().toStdString());
#endif
    }

    // Modification time at the file system's own resolution (JUCE's is whole seconds
    // on Linux, too coarse to tell a rewritten page from the one it replaced).
    std::optional<std::int64_t> modificationTime (const juce::File& file)
    {
        std::error_code error;
        const auto time = std::filesystem::last_write_time (toFileSystemPath (file), error);

        if (error)
            return std::nullopt;

        return (std::int64_t)std::chrono::duration_cast<std::chrono::nanoseconds> (time.time_since_epoch()).count();
    }
} // namespace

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
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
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
        if (const auto time = modificationTime (page))
            earlierPages[page.getFullPathName()] = *time;
}

juce::Array<juce::File> PageImageSnapshot::pagesWrittenSince() const
{
    juce::Array<juce::File> written;

    for (const auto& page : findPageImages (folder, baseName))
    {
        const auto earlier = earlierPages.find (page.getFullPathName());

        if (earlier == earlierPages.end() || modificationTime (page) != earlier->second)
            written.add (page);
    }

    sortPageImages (written);
    return written;
}
