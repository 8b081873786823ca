#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <optional>

/**
    What tells one version of a file from another: which file on the disk it is (device
    and inode, or volume and file index), its size, and its modification time at the
    file system's own resolution.

    The identity matters where timestamps are coarse (2 s on FAT, 1 s on some network
    file systems): a file renamed over another has a new identity even when its time
    and size match the one it replaced.
*/
struct FileStamp
{
    std::uint64_t volume = 0;
    std::uint64_t fileIndex = 0;
    std::int64_t size = 0;
    std::int64_t modificationTime = 0; // in the platform's own unit, only ever compared

    bool operator== (const FileStamp& other) const noexcept
    {
        return volume == other.volume && fileIndex == other.fileIndex && size == other.size
               && modificationTime == other.modificationTime;
    }

    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** The stamp of an existing file, or nothing when it cannot be read. */
std::optional<FileStamp> stampOf (const juce::File& file);
