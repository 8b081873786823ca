#pragma once

#include "platform.h"

#include <optional>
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
    // ending in .keep instead of .part.
    std::string forEarlierPage (const std::string& pagePath, platform::ProcessId writer);

    // What the name of a temporary file says.
    struct Parsed
    {
        platform::ProcessId writer;
        std::string pagePath; // the page's path in the folder of the PNG root
        bool earlierPage;     // .keep, not .part
    };

    // What `name` (no folder) says if it is a temporary file of a page of
    // `pngRoot`: the very name forPage or forEarlierPage gives that page and
    // writer.
    std::optional<Parsed> parse (const std::string& name, const std::string& pngRoot);
} // namespace temporary_names
