#pragma once

#include <juce_core/juce_core.h>

/** The file:// URI of an absolute path: every UTF-8 byte outside the unreserved set
    (letters, digits, "-", ".", "_", "~") and "/" is percent-encoded. */
juce::String fileUriFor (const juce::File& file);
