#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    Reads what the converter writes while it runs, as it arrives in pieces: its
    "page N of M" progress lines and the pages it names as damaged. Anything else
    (warnings, garbage, an older converter that reports no progress) is ignored.
*/
class ConverterOutput
{
public:
    /** Pages written so far out of all pages to write. */
    struct Progress
    {
        int pagesWritten = 0;
        int pageCount = 0; // 0 until the first progress line
    };

    ConverterOutput() = default;

    /** Takes the next piece of output; a line may be cut anywhere between two pieces. */
    void append (const std::string& piece);

    /** The furthest progress reported so far (unknown until the first progress line). */
    Progress getProgress() const noexcept { return progress; }

    /** The page numbers the converter named as damaged or not drawn, in order, each once. */
    const juce::Array<int>& getDamagedPages() const noexcept { return damagedPages; }

private:
    void readLine (const std::string& line);

    std::string unfinishedLine;
    Progress progress;
    juce::Array<int> damagedPages;

    JUCE_DECLARE_NON_COPYABLE (ConverterOutput)
};
