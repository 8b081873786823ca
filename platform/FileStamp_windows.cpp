/*
 * Opens the file just long enough to ask for its volume, index, size and last write time, and
 * packs them into a stamp; failing to open or to read gives no stamp.
 */
#include "FileStamp.h"
#include "WindowsPathRules.h"

#include <windows.h>

std::optional<FileStamp> stampOf (const juce::File& file)
{
    // Opening for attributes only, sharing everything, never gets in another program's way.
    const auto handle = CreateFileW (WindowsPathRules::forFileCalls (file.getFullPathName()).toWideCharPointer(),
                                     FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION information;
    const bool read = GetFileInformationByHandle (handle, &information) != 0;
    // Closed before the result is looked at, so neither return below leaves the handle open.
    CloseHandle (handle);

    if (! read)
        return std::nullopt;

    // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 2 give
    // 4294967298.
    const auto join = [] (DWORD high, DWORD low) { return ((std::uint64_t)high << 32) | low; };

    FileStamp stamp;
    stamp.volume = information.dwVolumeSerialNumber;
    stamp.fileIndex = join (information.nFileIndexHigh, information.nFileIndexLow);
    stamp.size = (std::int64_t)join (information.nFileSizeHigh, information.nFileSizeLow);
    stamp.modificationTime =
        (std::int64_t)join (information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
    return stamp;
}
