#pragma once

#include <juce_core/juce_core.h>

/** The converter's file name on this platform. */
extern const juce::String converterFileName;

/** Where the converter lies below the folder that holds the program's executable. */
juce::String converterPathBeside (const juce::File& programFolder);

/** The folder of the program's own executable file, found through the operating system
    rather than the command line, so starting the program through a link or PATH works. */
juce::File programFolder();
