#pragma once

#include <juce_core/juce_core.h>

/** The names and places derived from one dropped PDF. */
struct ConversionPaths
{
    juce::String pdfPath;    /**< the dropped path, exactly as received */
    juce::String baseName;   /**< the file name without its last extension, as the folder will be named */
    juce::File outputFolder; /**< <PDF's folder>/<base name> */
    juce::String pngRoot;    /**< <output folder>/<base name>, the converter's output prefix */
};

/** Whose rules for file names a conversion follows. */
enum class FileNameRules
{
    posix,
    windows
};

#if JUCE_WINDOWS
constexpr auto nativeFileNameRules = FileNameRules::windows;
#else
constexpr auto nativeFileNameRules = FileNameRules::posix;
#endif

/** Derives the base name, output folder and PNG root for a dropped PDF. Only the last dot
    of the file name counts; a name whose only dot is its first character is taken whole.
    Under Windows' rules the base name is the name Windows will give the folder, without
    trailing spaces and dots, so that the folder, the pages and the file manager agree. */
ConversionPaths makeConversionPaths (const juce::String& pdfPath, FileNameRules rules = nativeFileNameRules);

/** Why a PDF cannot be converted, found from its paths before anything is made. */
enum class PdfNameProblem
{
    none,
    uncarriedCharacter,   /**< a line break or another control character would break the template's lines,
                               and a lone UTF-16 surrogate is no text at all */
    nothingLeftOnWindows, /**< the base name is only spaces and dots, which Windows drops */
    reservedOnWindows,    /**< the base name is a Windows device name such as CON or LPT1 */
    tooLongOnWindows,     /**< the output folder's path is beyond every Windows call */
    commandLineTooLongOnWindows /**< the converter's command line is longer than Windows starts a program with */
};

/** Checks the paths of a conversion (made with the same rules) before anything is made. */
PdfNameProblem findPdfNameProblem (const ConversionPaths& paths, FileNameRules rules = nativeFileNameRules);

/** Checks the converter's whole command line (the program and its arguments) before
    anything is made: Windows starts no program whose command line is longer than
    longestWindowsCommandLine. */
PdfNameProblem findCommandLineProblem (const juce::StringArray& commandLine,
                                       FileNameRules rules = nativeFileNameRules);

/** Fails for a base name that the file system reads as a folder reference ("." or ".."),
    which would put the pages into the PDF's folder or above it. */
juce::Result checkOutputFolderName (const ConversionPaths& paths);

/** Creates the output folder on this thread (an existing one is used as it is), once its
    name has passed checkOutputFolderName. */
juce::Result createOutputFolder (const ConversionPaths& paths);
