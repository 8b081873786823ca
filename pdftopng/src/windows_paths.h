#pragma once

#include <string>

// Windows refuses paths of 260 characters or more in its file calls unless
// they come in the extended-length form, which it takes as written, up to
// 32767 UTF-16 units. Plain string work, so that it is tested on every system.
namespace windows_paths
{
    // The extended-length form of `path` (UTF-8): "\\?\C:\..." or, for a
    // share, "\\?\UNC\server\share\...". A relative path is taken from
    // `currentFolder` (absolute; a drive-relative "D:name" on another drive
    // from that drive's root). As Windows uses such paths as they are, the
    // path is first normalised as Windows normalises a plain one, so that both
    // forms name the same file: "/" becomes "\", repeated separators and "."
    // go, ".." takes the name before it away (never the drive or the share),
    // one dot ending a folder's name goes, and so do the dots and spaces that
    // end the last name. A path already in that form, or a device's ("\\.\"),
    // is returned unchanged.
    std::string extended (const std::string& path, const std::string& currentFolder);
} // namespace windows_paths
