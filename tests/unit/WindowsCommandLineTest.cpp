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

TEST (WindowsCommandLine, CommandLinesLongerThanWindowsStartsAreTold)
{
    // CreateProcessW takes 32767 UTF-16 units with the terminating null; counted after
    // quoting, and a character beyond the first plane counts twice.
    const auto note = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5");
    const auto program = juce::String ("C:\\pdftopng.exe"); // 15 units and a blank before the argument
    const auto argumentOf = [&] (int units) { return juce::String::repeatedString ("a", units - 16); };

    struct Case
    {
        juce::StringArray arguments;
        bool tooLong;
    };

    const Case cases[] = {
        { { program, argumentOf (32766) }, false },
        { { program, argumentOf (32767) }, true },
        { { program, argumentOf (32764) + note }, false },
        { { program, argumentOf (32765) + note }, true },
        // The quotes around an argument with a blank count, and an empty one is two quotes.
        { { program, argumentOf (32763) + " " }, false },
        { { program, argumentOf (32764) + " " }, true },
        { { program, argumentOf (32763), "" }, false },
        { { program, argumentOf (32764), "" }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (exceedsWindowsCommandLine (c.arguments), c.tooLong) << makeWindowsCommandLine (c.arguments).length();
}
