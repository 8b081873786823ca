#include "page_files.h"

#include "abandoned_files.h"
#include "conversion_error.h"
#include "platform.h"
#include "temporary_files.h"
#include "temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace
{
    ConversionError writeError (const std::string& path, const std::string& reason)
    {
        return ConversionError (ExitStatus::CannotWriteOutput, "cannot write '" + path + "': " + reason);
    }

    ConversionError inUseError (const std::string& path)
    {
        return ConversionError (ExitStatus::PageInUse, "page image " + path + " is in use by another program");
    }

    // Waits out programs that hold a page open for a moment (a viewer, a
    // virus scanner, a cloud client): about two seconds in all, in pauses
    // that grow from 10 ms.
    class WaitForPagesInUse
    {
    public:
        explicit WaitForPagesInUse (bool reportOnStdout)
            : report (reportOnStdout)
        {
        }

        // Pauses before the next try, or says that the time is up.
        bool anotherTry (const std::string& path)
        {
            using namespace std::chrono;
            const auto now = steady_clock::now();
            if (! waiting)
                deadline = now + milliseconds (2000);
            waiting = true;
            if (now >= deadline)
                return false;
            if (report)
            {
                std::printf ("%s: in use by another program, trying again\n", path.c_str());
                std::fflush (stdout);
            }
            std::this_thread::sleep_for (std::min<steady_clock::duration> (pause, deadline - now));
            pause = std::min<milliseconds> (pause * 2, milliseconds (500));
            return true;
        }

    private:
        bool report;
        bool waiting = false;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds pause { 10 };
    };

    // Closes and removes a temporary file that will not become a page.
    void discard (std::FILE* file, const std::string& path)
    {
        if (file != nullptr)
            std::fclose (file);
        platform::removeFile (path.c_str());
    }
} // namespace

PageFiles::PageFiles (std::string pngRoot, int first, int last, bool verboseOutput)
    : root (std::move (pngRoot))
    , firstPage (first)
    , verbose (verboseOutput)
{
    const fs::path lastPage = fs::u8path (pagePath (last));
    if (! platform::nameFits (lastPage.parent_path().u8string(), lastPage.filename().u8string()))
        throw ConversionError (ExitStatus::NameTooLong,
                               "cannot write '" + pagePath (last) + "': the name is too long for the file system");
    abandoned_files::cleanUp (root);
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
    if (platform::entryAt (path) == platform::Entry::Folder)
        throw writeError (path, std::strerror (EISDIR));

    std::FILE* file = platform::createTemporaryFile (temporary);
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
    catch (const std::bad_alloc&)
    {
        // Running out of memory is no fault of the file.
        discard (file, temporary);
        throw;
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

void PageFiles::commit()
{
    // Earlier pages under these names step aside first, and are put back if
    // a new page cannot take its name: the folder ends with all new pages or
    // all earlier ones. A polite stop meanwhile waits until this is done.
    const platform::StopsHeldBack stopsHeldBack;
    const int lastPage = firstPage + static_cast<int> (temporaryPaths.size()) - 1;
    WaitForPagesInUse waitForPagesInUse (verbose);
    std::vector<std::pair<std::string, std::string>> done; // (from, to), to undo in reverse
    // Hidden files stay hidden and pages stay visible at every moment: a
    // page shows before it takes its name, an earlier page hides after it
    // has stepped aside.
    const auto move = [&] (const std::string& from, const std::string& to, const std::string& page, bool hide)
    {
        if (! hide)
            platform::setHidden (from, false);
        platform::RenameError error = platform::renameReplacing (from, to);
        while (error && error.inUse && waitForPagesInUse.anotherTry (page))
            error = platform::renameReplacing (from, to);
        if (error)
        {
            // Nothing more to do where undoing fails too.
            for (auto step = done.rbegin(); step != done.rend(); ++step)
            {
                platform::setHidden (step->second, false);
                platform::renameReplacing (step->second, step->first);
            }
            throw error.inUse ? inUseError (page) : writeError (page, std::strerror (error.error));
        }
        if (hide)
            platform::setHidden (to, true);
        done.emplace_back (from, to);
    };

    std::vector<std::string> earlierPages;
    for (int pageNumber = firstPage; pageNumber <= lastPage; ++pageNumber)
    {
        const std::string path = pagePath (pageNumber);
        if (platform::entryAt (path) == platform::Entry::Missing)
            continue;
        earlierPages.push_back (temporary_names::forEarlierPage (path, platform::currentProcess()));
        move (path, earlierPages.back(), path, true);
    }
    // A page that was not written leaves its name free, also of an earlier
    // page, which would pass for it.
    for (int pageNumber = firstPage; pageNumber <= lastPage; ++pageNumber)
        if (written[static_cast<size_t> (pageNumber - firstPage)])
            move (temporaryPath (pageNumber), pagePath (pageNumber), pagePath (pageNumber), false);
    for (const std::string& path : earlierPages)
        platform::removeFile (path.c_str());
    // Nothing left to remove: spares a failing call a page (dear under Wine).
    temporary_files::publish (nullptr);
    temporaryPaths.clear();
    temporaryPathsForSignals.clear();
}
