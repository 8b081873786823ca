#pragma once

#include <juce_core/juce_core.h>

/**
    How Windows treats file names and paths, as plain functions so that the rules can be
    checked on any platform. The paths are full Windows paths with backslashes.
*/
namespace WindowsPathRules
{
    /** The name that Windows stores when asked to create the given last part of a path:
        it drops trailing spaces and dots ("Amazing Grace ." becomes "Amazing Grace"). */
    juce::String storedName (const juce::String& name);

    /** True for the device names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1
        to LPT9 (and COM and LPT with a superscript 1, 2 or 3), in any letter case, alone or
        followed by spaces or by a dot and anything ("con .txt"). */
    bool isReservedDeviceName (const juce::String& name);

    /** The length of a path in UTF-16 units, the unit of every Windows limit. */
    int utf16Length (const juce::String& path);

    /** The form of a full path to hand to the wide file calls. A path that is too long for
        the calls' plain form gets the extended-length prefix: "\\?\" before a drive path,
        "\\?\UNC\" in place of the "\\" of a network path. Shorter paths, paths that have a
        prefix already and relative paths are returned unchanged. */
    juce::String forFileCalls (const juce::String& fullPath);

    /** Plain paths from this length on need the prefix: folders are refused by
        CreateDirectoryW from MAX_PATH - 12 on, everything else from MAX_PATH on. */
    constexpr int firstLengthNeedingPrefix = 260 - 12;

    /** True when no call can handle the path, even in its extended-length form: longer
        than 32767 units with the prefix, or with a part longer than 255 units. */
    bool exceedsLimits (const juce::String& fullPath);
} // namespace WindowsPathRules
