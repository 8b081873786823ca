#pragma once

#include <string>

// What runs stopped without warning (SIGKILL, TerminateProcess) left beside
// the pages of a PNG root, put right by the next run to the same root.
namespace abandoned_files
{
    // For every temporary file of a page of `pngRoot` whose writer has ended:
    // removes a page being written (.part); puts an earlier page that had
    // stepped aside (.keep) back under its name where no file has taken it,
    // and removes it where the page of the stopped run already has. Files of
    // running conversions stay.
    void cleanUp (const std::string& pngRoot);
} // namespace abandoned_files
