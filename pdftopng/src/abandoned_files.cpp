#include "abandoned_files.h"

#include "platform.h"
#include "temporary_names.h"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // Whether the writer of the file at `path` has ended. A file carrying
    // this process's id was left by an earlier process with the same id:
    // this one has not written any yet. An earlier page keeps the time it
    // was written at, which says nothing of when it stepped aside: it is
    // taken only from a writer that is gone.
    bool writerHasEnded (const temporary_names::Parsed& file, const std::string& path)
    {
        if (file.writer == platform::currentProcess())
            return true;
        return file.earlierPage ? platform::processHasEnded (file.writer)
                                : platform::writerHasEnded (file.writer, path);
    }

    void putBackOrRemove (const std::string& earlierPage, const std::string& pagePath)
    {
        // The name is taken (by the stopped run's new page, which is whole
        // since pages take their names complete): the earlier page is out of
        // date. Otherwise it goes back, unless the name is taken meanwhile.
        if (platform::entryAt (pagePath) == platform::Entry::File)
        {
            platform::removeFile (earlierPage.c_str());
            return;
        }
        platform::setHidden (earlierPage, false);
        if (platform::renameIfFree (earlierPage, pagePath))
            platform::setHidden (earlierPage, true);
    }
} // namespace

namespace abandoned_files
{
    void cleanUp (const std::string& pngRoot)
    {
        const fs::path root = fs::u8path (pngRoot);
        const std::string folder = root.has_parent_path() ? root.parent_path().u8string() : std::string();
        // Nothing to clean where the folder cannot be read: writing the pages
        // there will say why.
        for (const std::string& name : platform::namesIn (folder))
        {
            const auto file = temporary_names::parse (name, pngRoot);
            const std::string path = folder.empty() ? name : (root.parent_path() / fs::u8path (name)).u8string();
            if (! file || ! writerHasEnded (*file, path))
                continue;
            if (file->earlierPage)
                putBackOrRemove (path, file->pagePath);
            else
                platform::removeFile (path.c_str());
        }
    }
} // namespace abandoned_files
