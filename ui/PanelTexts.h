#pragma once

#include <juce_core/juce_core.h>

/** Fixed texts of the panel that are not progress messages. */
namespace PanelTexts
{
    extern const juce::String dropHint;
    extern const juce::String progressCaption;
    extern const juce::String makerNotice;
    extern const juce::String converterCredit;
    extern const juce::String licenseTitle;
    extern const juce::String licenseBody;
    extern const juce::String browserWarningTitle;
    extern const juce::String browserWarningMessage;

    /** The help page opened by "Help...". */
    extern const juce::String helpAddress;
} // namespace PanelTexts
