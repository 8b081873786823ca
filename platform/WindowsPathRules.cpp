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

        if (device.equalsIgnoreCase ("CON") || device.equalsIgnoreCase ("PRN") || device.equalsIgnoreCase ("AUX")
            || device.equalsIgnoreCase ("NUL"))
            return true;

        return device.length() == 4 && (device.startsWithIgnoreCase ("COM") || device.startsWithIgnoreCase ("LPT"))
               && device[3] >= '1' && device[3] <= '9';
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
        if (utf16Length (fullPath) < firstLengthNeedingPrefix || fullPath.startsWith ("\\\\?\\")
            || fullPath.startsWith ("\\\\.\\"))
            return fullPath;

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

        if (utf16Length (forFileCalls (fullPath)) > longestPath)
            return true;

        for (const auto& part : juce::StringArray::fromTokens (fullPath, "\\/", {}))
            if (utf16Length (part) > longestPart)
                return true;

        return false;
    }
} // namespace WindowsPathRules
