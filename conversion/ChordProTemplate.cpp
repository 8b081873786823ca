/*
 * Builds the template as a list of lines, joined by line feeds at the end.
 */
#include "ChordProTemplate.h"

juce::String makeChordProTemplate (const juce::Array<juce::File>& pages)
{
    juce::StringArray elements;
    elements.add ("\n");

    for (int k = 0; k < pages.size(); ++k)
    {
        elements.add ("{songpartname: " + juce::String (k + 1) + "}");
        elements.add ("{image: \"" + pages.getReference (k).getFullPathName() + "\" }");
        // After the last page this leaves one closing line feed.
        elements.add ({});
    }

    return elements.joinIntoString ("\n");
}
