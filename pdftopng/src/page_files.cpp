#include "page_files.h"

#include "exit_status.h"
#include "temporary_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    void discard (std::FILE* file, const std::string& path, int slot)
    {
        if (file != nullptr)
            std::fclose (file);
        unlink (path.c_str());
        temporary_files::forget (slot);
    }
} // namespace

PageFiles::PageFiles (std::string pngRoot)
    : root (std::move (pngRoot))
{
}

std::string PageFiles::pagePath (int pageNumber) const
{
    char suffix[32];
    std::snprintf (suffix, sizeof suffix, "-%06d.png", pageNumber);
    return root + suffix;
}

void PageFiles::writePage (int pageNumber, const std::function<void (std::FILE*)>& write)
{
    const std::string path = pagePath (pageNumber);
    const std::string temporaryPath = temporaryPathFor (path);

    const int slot = temporary_files::track (temporaryPath);
    const int fd = open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::FILE* file = fd >= 0 ? fdopen (fd, "wb") : nullptr;
    if (file == nullptr)
    {
        const int error = errno;
        if (fd >= 0)
            close (fd);
        discard (nullptr, temporaryPath, slot);
        throw writeError (path, std::strerror (error));
    }

    try
    {
        write (file);
    }
    catch (const std::exception& error)
    {
        discard (file, temporaryPath, slot);
        throw writeError (path, error.what());
    }

    const bool flushed = std::fflush (file) == 0 && ! std::ferror (file);
    const int flushError = errno;
    if (std::fclose (file) != 0 || ! flushed)
    {
        const int error = flushed ? errno : flushError;
        discard (nullptr, temporaryPath, slot);
        throw writeError (path, std::strerror (error));
    }
    if (std::rename (temporaryPath.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        discard (nullptr, temporaryPath, slot);
        throw writeError (path, std::strerror (error));
    }
    temporary_files::forget (slot);

    std::lock_guard<std::mutex> lock (writtenMutex);
    written.push_back (path);
}

void PageFiles::removeWrittenPages()
{
    std::lock_guard<std::mutex> lock (writtenMutex);
    for (const std::string& path : written)
        unlink (path.c_str());
    written.clear();
}
