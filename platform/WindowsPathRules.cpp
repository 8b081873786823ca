/*
 * Works on the text of a path alone and never touches the disk. Path lengths are counted by
 * utf16Length, which decides both when forFileCalls considers a prefix and when exceedsLimits
 * gives up. The total is measured on the form that forFileCalls returns, because the prefix takes
 * up part of the limit.
 */
#include "WindowsPathRules.h"

namespace WindowsPathRules
{
    juce::String storedName (const juce::String& name)
    {
        return name.trimCharactersAtEnd (" .");
    }

    bool isReservedDeviceName (const juce::String& name)
    {
        // Windows reads the part before the first dot, with its trailing spaces dropped,
        // as the device's name.
        const auto device = name.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ");

        for (const auto* reserved : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
            if (device.equalsIgnoreCase (reserved))
                return true;

        // The ports are numbered with a digit from 1 or a superscript one, two or three.
        const auto port = device.getLastCharacter();
        const auto isPortNumber = (port >= '1' && port <= '9') || port == 0xb9 || port == 0xb2 || port == 0xb3;

        // COM0 fails on its digit and COM11 on its length, so both are ordinary names.
        return device.length() == 4 && (device.startsWithIgnoreCase ("COM") || device.startsWithIgnoreCase ("LPT"))
               && isPortNumber;
    }

    int utf16Length (const juce::String& path)
    {
        int units = 0;

        for (auto character = path.getCharPointer(); ! character.isEmpty(); ++character)
            units += *character >= 0x10000 ? 2 : 1;

        return units;
    }

    juce::String forFileCalls (const juce::String& fullPath)
    {
        // Paths with a prefix must be caught here, since they also begin with two backslashes and
        // would be taken for network paths below.
        if (utf16Length (fullPath) < firstLengthNeedingPrefix || fullPath.startsWith ("\\\\?\\")
            || fullPath.startsWith ("\\\\.\\"))
            return fullPath;

        // For example, \\server\share becomes \\?\UNC\server\share.
        if (fullPath.startsWith ("\\\\"))
            return "\\\\?\\UNC\\" + fullPath.substring (2);

        const auto isDrivePath =
            juce::CharacterFunctions::isLetter (fullPath[0]) && fullPath[1] == ':' && fullPath[2] == '\\';

        return isDrivePath ? "\\\\?\\" + fullPath : fullPath;
    }

    bool exceedsLimits (const juce::String& fullPath)
    {
        constexpr int longestPath = 32767;
        constexpr int longestPart = 255;

        // A drive path of 32764 units is already refused: its four-unit prefix makes it 32768.
        if (utf16Length (forFileCalls (fullPath)) > longestPath)
            return true;

        for (const auto& part : juce::StringArray::fromTokens (fullPath, "\\/", {}))
            if (utf16Length (part) > longestPart)
                return true;

        return false;
    }
} // namespace WindowsPathRules
