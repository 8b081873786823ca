/*
 * Builds the URI byte by byte from the path's UTF-8 form, so a character of several bytes becomes
 * several escapes: a space gives %20, é gives %C3%A9.
 */
#include "FileUri.h"

juce::String fileUriFor (const juce::File& file)
{
    juce::String uri ("file://");
    const auto path = file.getFullPathName().replaceCharacter ('\\', '/');

    for (auto* byte = path.toRawUTF8(); *byte != 0; ++byte)
    {
        // Unsigned, or a byte above 0x7F would turn into a negative int and a longer hex text.
        const auto c = (unsigned char)*byte;

        if (juce::CharacterFunctions::isLetterOrDigit ((char)c) && c < 0x80)
            uri << (char)c;
        else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            uri << (char)c;
        else
            uri << "%" << juce::String::toHexString ((int)c).paddedLeft ('0', 2).toUpperCase();
    }

    return uri;
}
