#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The page files of one conversion: PNG-root-NNNNNN.png, NNNNNN the 1-based
// page number in six digits so that names sort in page order.
class PageFiles
{
public:
    explicit PageFiles (std::string pngRoot);

    std::string pagePath (int pageNumber) const;

    // Writes a page so that it appears under its name only when complete:
    // into a hidden temporary file beside it (whose name does not end in
    // .png), then renamed. Throws ConversionError (CannotWriteOutput) on failure,
    // leaving neither file behind. Safe to call from several threads.
    void writePage (int pageNumber, const std::function<void (std::FILE*)>& write);

    // Removes every page written so far: a failed conversion leaves no
    // partial set of pages that could pass for a whole one.
    void removeWrittenPages();

private:
    std::string root;
    std::mutex writtenMutex;
    std::vector<std::string> written;
};
