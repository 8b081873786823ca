#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The page files of one conversion: PNG-root-NNNNNN.png, NNNNNN the 1-based
// page number in six digits so that names sort in page order.
//
// Pages are written to hidden temporary files beside their final names and
// only renamed once every page has been written (or found not drawable), so
// a conversion that fails leaves the folder as it found it: pages of an earlier run under the same
// names step aside for the renames and are put back if one fails. Only a
// hard stop (SIGKILL) in the midst of the renames can leave new and earlier
// pages side by side (the next run to the same root tidies up after it: see
// abandoned_files.h).
class PageFiles
{
public:
    // Throws ConversionError (NameTooLong) when the pages' names cannot be made.
    // With `verbose`, says on stdout when it waits for a page another program
    // holds open.
    PageFiles (std::string pngRoot, int firstPage, int lastPage, bool verbose = false);

    // Removes the temporary files of pages that were not committed.
    ~PageFiles();

    PageFiles (const PageFiles&) = delete;
    PageFiles& operator= (const PageFiles&) = delete;

    std::string pagePath (int pageNumber) const;

    // Writes a page, complete, into its temporary file. Throws ConversionError
    // (CannotWriteOutput) on failure, leaving no file behind; std::bad_alloc
    // as it comes. Safe to call from several threads for different pages.
    void writePage (int pageNumber, const std::function<void (std::FILE*)>& write);

    // Gives every written page its final name, in page order, or, where one
    // cannot take it, none (putting back the earlier pages) and throws
    // ConversionError: PageInUse where another program held a page open for
    // longer than it waits (about two seconds in all), else CannotWriteOutput.
    // Earlier pages under the names of pages not written are removed.
    void commit();

private:
    std::string root;
    int firstPage;
    bool verbose;
    std::vector<std::string> temporaryPaths;
    std::vector<const char*> temporaryPathsForSignals;
    std::vector<char> written; // by page; each written by one thread only

    const std::string& temporaryPath (int pageNumber) const;
};
