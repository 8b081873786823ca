#include "page_files.h"

#include "exit_status.h"
#include "temporary_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace
{
    ConversionError writeError (const std::string& path, const std::string& reason)
    {
        return ConversionError (ExitStatus::CannotWriteOutput, "cannot write '" + path + "': " + reason);
    }

    // Beside the page, hidden from file managers, unique to this process,
    // and not ending in .png: ".Song-000001.png.1234.part".
    std::string temporaryPathFor (const std::string& pagePath)
    {
        const size_t nameStart = pagePath.rfind ('/') + 1; // 0 when there is no folder
        return pagePath.substr (0, nameStart) + "." + pagePath.substr (nameStart) + "." + std::to_string (getpid())
               + ".part";
    }

    // Closes and removes a temporary file that will not become a page.
    void discard (std::FILE* file, const std::string& path)
    {
        if (file != nullptr)
            std::fclose (file);
        unlink (path.c_str());
    }
} // namespace

PageFiles::PageFiles (std::string pngRoot, int first, int last)
    : root (std::move (pngRoot))
    , firstPage (first)
{
    for (int pageNumber = first; pageNumber <= last; ++pageNumber)
        temporaryPaths.push_back (temporaryPathFor (pagePath (pageNumber)));
    for (const std::string& path : temporaryPaths)
        temporaryPathsForSignals.push_back (path.c_str());
    temporary_files::publish (&temporaryPathsForSignals);
}

PageFiles::~PageFiles()
{
    temporary_files::publish (nullptr);
    for (const std::string& path : temporaryPaths)
        unlink (path.c_str());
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
    struct stat existing;
    if (stat (path.c_str(), &existing) == 0 && S_ISDIR (existing.st_mode))
        throw writeError (path, std::strerror (EISDIR));

    const int fd = open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::FILE* file = fd >= 0 ? fdopen (fd, "wb") : nullptr;
    if (file == nullptr)
    {
        const int error = errno;
        if (fd >= 0)
            close (fd);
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
}

void PageFiles::commit()
{
    for (int pageNumber = firstPage; pageNumber < firstPage + static_cast<int> (temporaryPaths.size()); ++pageNumber)
    {
        const std::string path = pagePath (pageNumber);
        if (std::rename (temporaryPath (pageNumber).c_str(), path.c_str()) != 0)
            throw writeError (path, std::strerror (errno));
    }
}
