#pragma once

#include <juce_core/juce_core.h>

/** One argument written so that a Windows program's C runtime (CommandLineToArgvW's
    rules) reads it back unchanged: quoted when it is empty or holds blanks or quotes,
    with the backslashes before a quote doubled. */
juce::String quoteWindowsArgument (const juce::String& argument);

/** The command line that hands these arguments to a Windows program, each whole. */
juce::String makeWindowsCommandLine (const juce::StringArray& arguments);

/** The longest command line that CreateProcessW starts a program with, in UTF-16 units
    (32767 with the terminating null). */
constexpr int longestWindowsCommandLine = 32767 - 1;

/** True when the command line for these arguments is longer than that. */
bool exceedsWindowsCommandLine (const juce::StringArray& arguments);
