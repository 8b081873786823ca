/*
 * Quotes each argument on its own and joins them with single spaces; the length check builds that
 * same string, so added quotes and backslashes count towards the limit.
 */
#include "WindowsCommandLine.h"
#include "WindowsPathRules.h"

juce::String quoteWindowsArgument (const juce::String& argument)
{
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;

    juce::String quoted ("\"");
    int backslashes = 0;

    for (auto character : argument)
    {
        if (character == '\\')
        {
            // Held back until the next character shows whether to double them: a\"b gets three
            // backslashes before its quote, while a\b c keeps its one.
            ++backslashes;
            continue;
        }

        // Backslashes count only before a quote, where each must be doubled and the
        // quote itself escaped.
        if (character == '"')
            quoted << juce::String::repeatedString ("\\", backslashes * 2 + 1);
        else
            quoted << juce::String::repeatedString ("\\", backslashes);

        quoted << juce::String::charToString (character);
        backslashes = 0;
    }

    // ...and before the closing quote.
    return quoted + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
}

juce::String makeWindowsCommandLine (const juce::StringArray& arguments)
{
    juce::StringArray quoted;

    for (auto& argument : arguments)
        quoted.add (quoteWindowsArgument (argument));

    return quoted.joinIntoString (" ");
}

bool exceedsWindowsCommandLine (const juce::StringArray& arguments)
{
    return WindowsPathRules::utf16Length (makeWindowsCommandLine (arguments)) > longestWindowsCommandLine;
}
