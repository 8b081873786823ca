/*
 * Holds the panel's fixed wording as strings built once at program start, which MainGUI shows or
 * opens. Static objects in other source files must not read them, as the order of construction
 * between files is not fixed.
 */
#include "PanelTexts.h"

// CANTAPLEX_HELP_URL and CANTAPLEX_CONVERTER_CREDIT (the makers of what the shipped converter
// is built on) are build settings; their defaults live in the build files only.

namespace PanelTexts
{
    // makeLabel passes this to juce::translate, so the wording is also the lookup key for a
    // translation.
    const juce::String dropHint = "Drop a PDF file here to create ChordPro images and a template";
    const juce::String progressCaption = "Progress messages";
    const juce::String makerNotice = juce::String::fromUTF8 ("Copyright \xc2\xa9 2026 The Cantaplex Authors");
    // Must stay above licenseBody, which appends it while being constructed itself.
    const juce::String converterCredit = juce::String::fromUTF8 (CANTAPLEX_CONVERTER_CREDIT);
    const juce::String licenseTitle = "License";
    const juce::String licenseBody =
        "Cantaplex is free software: you can redistribute it and/or modify it under the terms of "
        "the GNU General Public License as published by the Free Software Foundation, either "
        "version 3 of the License, or (at your option) any later version.\n\n"
        "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
        "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
        "You use it at your own risk: keep a copy of your charts.\n\n"
        "The PDF converter that renders the pages, pdftopng, is a separate program built on MuPDF "
        "and licensed under the GNU Affero General Public License, version 3 or (at your option) "
        "any later version.\n"
        + converterCredit;
    const juce::String browserWarningTitle = "Warning";
    const juce::String browserWarningMessage = "Could not open your default browser";
    const juce::String helpAddress = CANTAPLEX_HELP_URL;
} // namespace PanelTexts
