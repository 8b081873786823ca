// The hidden temporary names of pages, shortened where a long song title
// would not fit the file system: cut by whole UTF-8 characters, under the
// limit of each system (255 bytes on Linux, 255 UTF-16 units on Windows),
// and read back as what they are.
#include "../src/temporary_names.h"

#include <cstdio>
#include <string>

namespace
{
    // How a system counts a name's length.
    size_t bytes (const std::string& name)
    {
        return name.size();
    }

    size_t utf16Units (const std::string& name)
    {
        size_t units = 0;
        for (const char c : name)
        {
            const auto byte = static_cast<unsigned char> (c);
            units += (byte & 0xC0) == 0x80 ? 0 : (byte >= 0xF0 ? 2 : 1);
        }
        return units;
    }

    size_t (*nameLength) (const std::string&) = bytes;
    constexpr size_t longestName = 255;

    // The length of the UTF-8 character that `lead` begins (0: it begins none).
    size_t characterLength (char lead)
    {
        const auto byte = static_cast<unsigned char> (lead);
        return byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    }

    bool isValidUtf8 (const std::string& text)
    {
        for (size_t i = 0; i < text.size();)
        {
            const size_t length = characterLength (text[i]);
            if (length == 0 || i + length > text.size())
                return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char> (text[i + k]) & 0xC0) != 0x80)
                    return false;
            i += length;
        }
        return true;
    }

    struct Rule
    {
        const char* system;
        size_t (*length) (const std::string&);
    };

    struct Character
    {
        const char* name;
        const char* utf8;
    };
} // namespace

// The file system's limit, as the system's own implementation asks it.
bool platform::nameFits (const std::string&, const std::string& name)
{
    return nameLength (name) <= longestName;
}

int main()
{
    const Rule rules[] = { { "Linux", bytes }, { "Windows", utf16Units } };
    const Character characters[] = {
        { "2-byte", "\xc3\xa9" },         // é
        { "3-byte", "\xe4\xb8\xad" },     // 中
        { "4-byte", "\xf0\x9d\x84\x9e" }, // the G clef, two UTF-16 units
    };
    const std::string folder = "/songs";
    const std::string pageSuffix = "-000001.png";
    constexpr platform::ProcessId writer = 4294967295; // the longest id
    int failures = 0;
    int cases = 0;
    for (const Rule& rule : rules)
        for (const Character& character : characters)
            for (const std::string lead : { "", "a", "ab", "abc" }) // every place a cut can fall
                for (const bool earlierPage : { false, true })
                {
                    nameLength = rule.length;
                    // The longest song title whose pages fit.
                    std::string song = lead;
                    while (nameLength (song + character.utf8 + pageSuffix) <= longestName)
                        song += character.utf8;
                    const std::string page = folder + "/" + song + pageSuffix;
                    const std::string path = earlierPage ? temporary_names::forEarlierPage (page, writer)
                                                         : temporary_names::forPage (page, writer);
                    const std::string name = path.substr (folder.size() + 1);
                    const std::string end = "." + std::to_string (writer) + (earlierPage ? ".keep" : ".part");
                    const std::string kept = name.substr (1, name.size() - 1 - pageSuffix.size() - end.size());
                    const auto parsed = temporary_names::parse (name, folder + "/" + song);
                    // The title is cut no more than it must: one more character would not fit.
                    const std::string next =
                        kept.size() < song.size() ? song.substr (kept.size(), characterLength (song[kept.size()])) : "";
                    const char* fault = ! isValidUtf8 (name)                       ? "is not valid UTF-8"
                                        : nameLength (name) > longestName          ? "does not fit"
                                        : song.compare (0, kept.size(), kept) != 0 ? "is not the title's start"
                                        : kept.size() == song.size()               ? "was not shortened"
                                        : nameLength ("." + kept + next + pageSuffix + end) <= longestName
                                            ? "was cut more than needed"
                                        : ! parsed || parsed->writer != writer || parsed->pagePath != page
                                                || parsed->earlierPage != earlierPage
                                            ? "is not read back"
                                            : nullptr;
                    ++cases;
                    if (fault != nullptr)
                    {
                        std::printf ("%s, %s characters after '%s'%s: '%s' %s\n", rule.system, character.name,
                                     lead.c_str(), earlierPage ? ", earlier page" : "", name.c_str(), fault);
                        ++failures;
                    }
                }
    std::printf ("%d of %d cases failed\n", failures, cases);
    return failures == 0 ? 0 : 1;
}
