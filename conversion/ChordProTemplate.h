#pragma once

#include <juce_core/juce_core.h>

/** The ChordPro template for a list of page images in page order: a lead line feed,
    then for page k a "{songpartname: k}" line and an "{image: "<path>" }" line, with an
    empty line between pages. Line feeds only. */
juce::String makeChordProTemplate (const juce::Array<juce::File>& pages);
