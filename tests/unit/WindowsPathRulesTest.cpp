#include "../../platform/WindowsPathRules.h"

#include <gtest/gtest.h>

// Windows' own rules, which Wine does not apply: the trimming of names, the device
// names, and the path lengths that need the extended-length prefix.

namespace
{
    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    // A full drive path of exactly the given length in UTF-16 units, in parts of 100.
    juce::String drivePathOfLength (int length)
    {
        juce::String path ("C:\\Songs");

        while (path.length() + 101 <= length)
            path += "\\" + repeated ("a", 100);

        return path + "\\" + repeated ("b", length - path.length() - 1);
    }

    const juce::String emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"); // one character, two UTF-16 units
} // namespace

TEST (WindowsPathRules, NamesAreStoredWithoutTrailingSpacesAndDots)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "Amazing Grace ", "Amazing Grace" },
        { "Amazing Grace.", "Amazing Grace" },
        { "Amazing Grace . .", "Amazing Grace" },
        { " Amazing Grace", " Amazing Grace" }, // leading spaces stay
        { "my.song.final", "my.song.final" },
        { "Song\t", "Song\t" },
        { "...", "" },
        { " . ", "" },
        { "Bl" + juce::String::fromUTF8 ("\xc3\xa5") + " ", "Bl" + juce::String::fromUTF8 ("\xc3\xa5") },
    };

    for (const auto& [name, stored] : cases)
        EXPECT_EQ (WindowsPathRules::storedName (name), stored) << name;
}

TEST (WindowsPathRules, DeviceNamesAreReservedWithAnyExtensionAndCase)
{
    // The superscript digits one, two and three number ports too.
    const char* reserved[] = { "CON",         "con",         "Con",           "PRN",         "AUX",
                               "NUL",         "COM1",        "com5",          "COM9",        "LPT1",
                               "lpt9",        "CON.pdf",     "con.tar.gz",    "NUL .txt",    "CON ",
                               "CON.",        "aux . .",     "Lpt3.live",     "CONIN$",      "conout$",
                               "CONIN$.pdf",  "ConOut$ .x",  "COM\xc2\xb9",   "com\xc2\xb2", "COM\xc2\xb3.pdf",
                               "LPT\xc2\xb9", "lpt\xc2\xb2", "LPT\xc2\xb3 .x" };
    const char* allowed[] = { "COM0",    "COM10",   "LPT",      "LPT0",    "CONSOLE",       "Concert",
                              "CON-1",   "xCON",    " CON",     "AUX_live", "COMA",         "PRN2",
                              "N UL",    "",        "CONIN",    "CONIN$2", "CONOUT",        "CONERR$",
                              "COM\xc2\xb9\xc2\xb9", "COM\xe2\x81\xb4", "LPT\xe2\x81\xb0", "COM\xc2\xbd" };

    for (const auto* name : reserved)
        EXPECT_TRUE (WindowsPathRules::isReservedDeviceName (juce::String::fromUTF8 (name))) << name;

    for (const auto* name : allowed)
        EXPECT_FALSE (WindowsPathRules::isReservedDeviceName (juce::String::fromUTF8 (name))) << name;
}

TEST (WindowsPathRules, LongPathsGetTheExtendedLengthPrefix)
{
    const auto longTail = "\\" + repeated ("x", 250);

    const std::pair<juce::String, juce::String> cases[] = {
        // Short paths are left as they are, up to the folder call's limit.
        { "C:\\Songs\\Autumn Song", "C:\\Songs\\Autumn Song" },
        { drivePathOfLength (247), drivePathOfLength (247) },
        { drivePathOfLength (248), "\\\\?\\" + drivePathOfLength (248) },
        { drivePathOfLength (300), "\\\\?\\" + drivePathOfLength (300) },
        { "d:" + longTail, "\\\\?\\d:" + longTail },
        // A network path keeps its server and share after "\\?\UNC\".
        { "\\\\server\\share" + longTail, "\\\\?\\UNC\\server\\share" + longTail },
        // Already in a device form, or relative (the prefix would change its meaning).
        { "\\\\?\\C:" + longTail, "\\\\?\\C:" + longTail },
        { "\\\\?\\UNC\\server\\share" + longTail, "\\\\?\\UNC\\server\\share" + longTail },
        { "\\\\.\\C:" + longTail, "\\\\.\\C:" + longTail },
        { "Songs" + longTail, "Songs" + longTail },
        { "C:Songs" + longTail, "C:Songs" + longTail },
        // The limit is counted in UTF-16 units: "C:\" and 123 notes are 126 characters but 249 units.
        { "C:\\" + repeated (emoji, 122), "C:\\" + repeated (emoji, 122) },
        { "C:\\" + repeated (emoji, 123), "\\\\?\\C:\\" + repeated (emoji, 123) },
    };

    for (const auto& [path, form] : cases)
        EXPECT_EQ (WindowsPathRules::forFileCalls (path), form) << path.length() << " characters: " << path;
}

TEST (WindowsPathRules, PathsBeyondEveryCallAreTold)
{
    // The longest path: 32767 units with its "\\?\" prefix.
    const auto longest = drivePathOfLength (32767 - 4);

    const std::pair<juce::String, bool> cases[] = {
        { drivePathOfLength (300), false },
        { drivePathOfLength (2000), false },
        { longest, false },
        { longest + "c", true },
        { "C:\\Songs\\" + repeated ("n", 255), false },
        { "C:\\Songs\\" + repeated ("n", 256), true },
        { "C:\\" + repeated ("n", 256) + "\\Songs", true },
        { "\\\\server\\share\\" + repeated ("n", 255), false },
        { "C:\\Songs\\" + repeated (emoji, 127) + "n", false },
        { "C:\\Songs\\" + repeated (emoji, 128), true },
    };

    for (const auto& [path, tooLong] : cases)
        EXPECT_EQ (WindowsPathRules::exceedsLimits (path), tooLong) << path.length() << " characters";
}
