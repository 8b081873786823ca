#include "page_files.h"

#include "conversion_error.h"
#include "platform.h"
#include "temporary_files.h"
#include "temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace
{
    ConversionError writeError (const std::string& path, const std::string& reason)
    {
        return ConversionError (ExitStatus::CannotWriteOutput, "cannot write '" + path + "': " + reason);
    }

    // Closes and removes a temporary file that will not become a page.
    void discard (std::FILE* file, const std::string& path)
    {
        if (file != nullptr)
            std::fclose (file);
        platform::removeFile (path.c_str());
    }
} // namespace

PageFiles::PageFiles (std::string pngRoot, int first, int last)
    : root (std::move (pngRoot))
    , firstPage (first)
{
    const fs::path lastPage = fs::u8path (pagePath (last));
    if (! platform::nameFits (lastPage.parent_path().u8string(), lastPage.filename().u8string()))
        throw ConversionError (ExitStatus::NameTooLong,
                               "cannot write '" + pagePath (last) + "': the name is too long for the file system");
    temporary_names::removeAbandoned (root);
    for (int pageNumber = first; pageNumber <= last; ++pageNumber)
        temporaryPaths.push_back (temporary_names::forPage (pagePath (pageNumber), platform::currentProcess()));
    for (const std::string& path : temporaryPaths)
        temporaryPathsForSignals.push_back (path.c_str());
    written.assign (temporaryPaths.size(), 0);
    temporary_files::publish (&temporaryPathsForSignals);
}

PageFiles::~PageFiles()
{
    temporary_files::publish (nullptr);
    for (const std::string& path : temporaryPaths)
        platform::removeFile (path.c_str());
}

std::string PageFiles::pagePath (int pageNumber) const
{
    char suffix[32];
    std::snprintf (suffix, sizeof suffix, "-%06d.png", pageNumber);
    return root + suffix;
}

const std::string& PageFiles::temporaryPath (int pageNumber) const
{
    return temporaryPaths.at (static_cast<size_t> (pageNumber - firstPage));
}

void PageFiles::writePage (int pageNumber, const std::function<void (std::FILE*)>& write)
{
    const std::string path = pagePath (pageNumber);
    const std::string& temporary = temporaryPath (pageNumber);

    // A folder under the page's name would only make the final rename fail,
    // after the earlier pages had been renamed: fail now instead.
    std::error_code notFound;
    if (fs::is_directory (fs::u8path (path), notFound))
        throw writeError (path, std::strerror (EISDIR));

    std::FILE* file = platform::createForWriting (temporary);
    if (file == nullptr)
    {
        const int error = errno;
        discard (nullptr, temporary);
        throw writeError (path, std::strerror (error));
    }

    try
    {
        write (file);
    }
    catch (const std::exception& error)
    {
        discard (file, temporary);
        throw writeError (path, error.what());
    }

    const bool flushed = std::fflush (file) == 0 && ! std::ferror (file);
    const int flushError = errno;
    if (std::fclose (file) != 0 || ! flushed)
    {
        const int error = flushed ? errno : flushError;
        discard (nullptr, temporary);
        throw writeError (path, std::strerror (error));
    }
    written[static_cast<size_t> (pageNumber - firstPage)] = 1;
}

bool PageFiles::anyWritten() const
{
    return std::find (written.begin(), written.end(), 1) != written.end();
}

void PageFiles::commit()
{
    // Earlier pages under these names step aside first, and are put back if
    // a new page cannot take its name: the folder ends with all new pages or
    // all earlier ones. A polite stop meanwhile waits until this is done.
    const platform::StopsHeldBack stopsHeldBack;
    const int lastPage = firstPage + static_cast<int> (temporaryPaths.size()) - 1;
    std::vector<std::pair<fs::path, fs::path>> done; // (from, to), to undo in reverse
    const auto move = [&] (const std::string& from, const std::string& to, const std::string& page)
    {
        // Replaces a file of that name (std::rename does not on Windows).
        std::error_code error;
        fs::rename (fs::u8path (from), fs::u8path (to), error);
        if (error)
        {
            std::error_code undoError; // nothing more to do where undoing fails too
            for (auto step = done.rbegin(); step != done.rend(); ++step)
                fs::rename (step->second, step->first, undoError);
            throw writeError (page, error.message());
        }
        done.emplace_back (fs::u8path (from), fs::u8path (to));
    };

    std::vector<std::string> earlierPages;
    for (int pageNumber = firstPage; pageNumber <= lastPage; ++pageNumber)
    {
        const std::string path = pagePath (pageNumber);
        std::error_code notFound;
        if (! fs::exists (fs::u8path (path), notFound))
            continue;
        earlierPages.push_back (temporary_names::forEarlierPage (path, platform::currentProcess()));
        move (path, earlierPages.back(), path);
    }
    // A page that was not written leaves its name free, also of an earlier
    // page, which would pass for it.
    for (int pageNumber = firstPage; pageNumber <= lastPage; ++pageNumber)
        if (written[static_cast<size_t> (pageNumber - firstPage)])
            move (temporaryPath (pageNumber), pagePath (pageNumber), pagePath (pageNumber));
    for (const std::string& path : earlierPages)
        platform::removeFile (path.c_str());
    // Nothing left to remove: spares a failing call a page (dear under Wine).
    temporary_files::publish (nullptr);
    temporaryPaths.clear();
    temporaryPathsForSignals.clear();
}
