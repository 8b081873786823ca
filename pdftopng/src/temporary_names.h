#pragma once

#include "platform.h"

#include <string>

// The temporary file a page is written to before it takes its name: beside
// the page, hidden from file managers, unique to the writing process, and
// not ending in .png: ".Song-000001.png.1234.part". Where that name would
// be too long for the file system, the song's part of it is shortened (by
// whole characters), so a temporary name fits whenever the page's name does.
namespace temporary_names
{
    std::string forPage (const std::string& pagePath, platform::ProcessId writer);

    // Where the page of an earlier run steps aside while the new pages take
    // their names, so that it can be put back if they cannot: the same name
    // ending in .keep instead of .part. Never removed as abandoned.
    std::string forEarlierPage (const std::string& pagePath, platform::ProcessId writer);

    // Removes the temporary files of pages of `pngRoot` whose writer has
    // ended: what runs stopped without warning (SIGKILL, TerminateProcess)
    // left behind. Those of running conversions stay.
    void removeAbandoned (const std::string& pngRoot);
} // namespace temporary_names
