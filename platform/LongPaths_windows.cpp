/*
 * Creates folders and lists files through the wide-character Win32 calls, each path first put
 * through WindowsPathRules::forFileCalls. Creation climbs to the nearest existing folder, then
 * makes the missing ones downwards, stopping at the first failure with a readable reason. Listing
 * reports no failure.
 */
#include "LongPaths.h"
#include "WindowsPathRules.h"

#include <windows.h>

namespace LongPaths
{
    namespace
    {
        juce::String forFileCalls (const juce::File& file)
        {
            return WindowsPathRules::forFileCalls (file.getFullPathName());
        }

        juce::Result failureFromLastError()
        {
            // Read first, since later system calls may overwrite the thread's last error.
            const auto error = GetLastError();

            if (error == ERROR_FILENAME_EXCED_RANGE)
                return juce::Result::fail ("the path is too long");

            wchar_t* text = nullptr;
            // With ALLOCATE_BUFFER the function wants the pointer's address, hence the cast; if it
            // fails, text stays null and the number is reported.
            FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                            nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
            const juce::String reason (text != nullptr ? juce::String (text).trim() : "error " + juce::String (error));
            LocalFree (text);
            return juce::Result::fail (reason);
        }

        bool isFolder (const juce::File& file)
        {
            const auto attributes = GetFileAttributesW (forFileCalls (file).toWideCharPointer());
            // INVALID_FILE_ATTRIBUTES has every bit set, so it would pass the folder test alone.
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
    } // namespace

    juce::Result createFolder (const juce::File& folder)
    {
        if (isFolder (folder))
            return juce::Result::ok();

        const auto parent = folder.getParentDirectory();

        // A root is its own parent, so the recursion ends here.
        if (parent == folder)
            return juce::Result::fail ("the drive or network share is not there");

        if (const auto parentMade = createFolder (parent); parentMade.failed())
            return parentMade;

        if (CreateDirectoryW (forFileCalls (folder).toWideCharPointer(), nullptr))
            return juce::Result::ok();

        return failureFromLastError();
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        const auto pattern =
            WindowsPathRules::forFileCalls (juce::File::addTrailingSeparator (folder.getFullPathName()) + "*");

        WIN32_FIND_DATAW found;
        const auto search =
            FindFirstFileExW (pattern.toWideCharPointer(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);

        // A folder that cannot be opened gives an empty list, like one without files.
        if (search == INVALID_HANDLE_VALUE)
            return files;

        do
        {
            // This also leaves out the . and .. entries.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                files.add (folder.getChildFile (juce::String (found.cFileName)));
        } while (FindNextFileW (search, &found));

        FindClose (search);
        return files;
    }
} // namespace LongPaths
