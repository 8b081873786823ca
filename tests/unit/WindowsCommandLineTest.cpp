#include "../../platform/WindowsCommandLine.h"

#include <gtest/gtest.h>

// The rules a Windows program's C runtime reads its arguments by (CommandLineToArgvW):
// checked here on every system, since the command line is made the same way everywhere.
TEST (WindowsCommandLine, EachArgumentIsReadBackWhole)
{
    struct Case
    {
        const char* argument;
        const char* written;
    };

    const Case cases[] = {
        { "plain", "plain" },
        { "", "\"\"" },
        { "C:\\Songs\\My Song.pdf", "\"C:\\Songs\\My Song.pdf\"" },
        { "C:\\Songs\\", "C:\\Songs\\" },
        { "C:\\My Songs\\", "\"C:\\My Songs\\\\\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "a\\\"b", "\"a\\\\\\\"b\"" },
        { "tab\there", "\"tab\there\"" },
        { "-progress", "-progress" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quoteWindowsArgument (c.argument), juce::String (c.written)) << c.argument;

    EXPECT_EQ (makeWindowsCommandLine ({ "C:\\Program Files\\x.exe", "-progress", "a b" }),
               "\"C:\\Program Files\\x.exe\" -progress \"a b\"");
}
