#pragma once

#include <juce_core/juce_core.h>

/** The names and places derived from one dropped PDF. */
struct ConversionPaths
{
    juce::String pdfPath;    /**< the dropped path, exactly as received */
    juce::String baseName;   /**< the file name without its last extension */
    juce::File outputFolder; /**< <PDF's folder>/<base name> */
    juce::String pngRoot;    /**< <output folder>/<base name>, the converter's output prefix */
};

/** Derives the base name, output folder and PNG root for a dropped PDF. Only the last dot
    of the file name counts; a name whose only dot is its first character is taken whole. */
ConversionPaths makeConversionPaths (const juce::String& pdfPath);

/** Creates the output folder (an existing one is used as it is). Fails for a base name
    that the file system reads as a folder reference ("." or ".."), which would put the
    pages into the PDF's folder or above it. */
juce::Result createOutputFolder (const ConversionPaths& paths);
