#pragma once

#include <optional>

#include "ConversionPaths.h"
#include "ExternalApplicationManager.h"

/** A title and a body for the panel's message display. */
struct UserMessage
{
    juce::String title;
    juce::String body;
};

namespace ConversionMessages
{
    extern const UserMessage converterMissing;
    extern const UserMessage loading;
    extern const UserMessage templateCopied;

    /** The report for an output folder that could not be created. */
    UserMessage cannotCreateFolder (const juce::File& folder, const juce::String& reason);

    /** A time limit in words: whole minutes, or else seconds rounded up ("5 minutes", "1 second"). */
    juce::String describeDuration (int milliseconds);

    /** The report for a converter run that did not succeed. */
    UserMessage conversionFailed (const ExternalApplicationManager::Outcome& outcome);

    /** The progress line under the loading message: "Page 412 of 930". */
    juce::String pageProgress (int pagesWritten, int pageCount);

    /** The success report for a PDF some of whose pages were drawn with errors or not at
        all: the template's message with one sentence more that names them (a long list
        shortened). */
    UserMessage templateCopiedWithDamage (const juce::Array<int>& damagedPages);

    /** Said while a folder call waits: which folder, and for how long at most. */
    UserMessage waitingForFolder (const juce::File& folder, int timeLimitMs);

    /** The report for a folder that did not answer within the limit: before the converter
        ran (nothing converted), or when its pages were to be listed. */
    UserMessage folderDidNotAnswer (const juce::File& folder, int timeLimitMs, bool afterTheConversion);

    /** The report for a run that ended well but left no page image behind. */
    extern const UserMessage noPagesWritten;

    /** The report for a PDF refused before anything was made, by the problem found with
        its name; nothing for a name without a problem. */
    std::optional<UserMessage> pdfRefused (PdfNameProblem problem, const ConversionPaths& paths);
} // namespace ConversionMessages
