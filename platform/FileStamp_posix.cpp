/*
 * Packs a file's status into a stamp; stat() follows a symbolic link, so the stamp is the
 * target's.
 */
#include "FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> stampOf (const juce::File& file)
{
    struct stat status;

    if (stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;

    FileStamp stamp;
    stamp.volume = (std::uint64_t)status.st_dev;
    stamp.fileIndex = (std::uint64_t)status.st_ino;
    stamp.size = (std::int64_t)status.st_size;
    // Nanoseconds, as listFiles() sends them: 2 s and 5 ns give 2000000005.
    stamp.modificationTime = (std::int64_t)status.st_mtim.tv_sec * 1000000000 + (std::int64_t)status.st_mtim.tv_nsec;
    return stamp;
}
