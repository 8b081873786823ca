/*
 * Checks the file URIs made from absolute paths; each byte of a UTF-8 letter gets an escape of its
 * own, so the two bytes C3 A5 become %C3%A5.
 */
#include "../../platform/FileUri.h"

#include <gtest/gtest.h>

TEST (FileUri, PercentEncodesEverythingButUnreservedCharactersAndSlashes)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/u/Scores/Song", "file:///home/u/Scores/Song" },
        { "/a b/c-d.e_f~g", "file:///a%20b/c-d.e_f~g" },
        { "/x/Bl\xc3\xa5 sang", "file:///x/Bl%C3%A5%20sang" },
        { "/x/a$(touch y);`z`'\"%,#?&+=", "file:///x/a%24%28touch%20y%29%3B%60z%60%27%22%25%2C%23%3F%26%2B%3D" },
    };

    for (const auto& [path, uri] : cases)
        EXPECT_EQ (fileUriFor (juce::File (juce::String::fromUTF8 (path))), juce::String (uri)) << path;
}
