#pragma once

#include <juce_core/juce_core.h>
#include <ostream>

namespace juce
{
    // Readable failure messages for lists of text.
    inline void PrintTo (const StringArray& list, std::ostream* out)
    {
        *out << "{ \"" << list.joinIntoString ("\", \"") << "\" }";
    }
} // namespace juce

/** A fresh temporary folder, deleted with everything in it at the end of a test. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::createTempFile ("cantaplex-test"))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Writes an executable shell script. */
inline juce::File writeScript (const juce::File& file, const juce::String& body)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}
