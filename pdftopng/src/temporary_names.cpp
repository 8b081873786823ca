/*
 * Makes the hidden names that page files carry temporarily, and recognises them again. Both
 * directions share one builder: a name being parsed is taken apart from its right end, rebuilt
 * from the pieces and the PNG root, and accepted only if the result is identical. A change to the
 * name's format therefore has to be made in the builder and in the parser together, or names made
 * here are no longer recognised.
 */
#include "temporary_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace
{
    constexpr std::string_view pageExtension = ".png";
    constexpr std::string_view temporarySuffix = ".part";
    // Equal lengths make the song's part shorten at the same point for both suffixes, so the two
    // names of a page differ only in their ending.
    constexpr std::string_view earlierPageSuffix = ".keep"; // as long as temporarySuffix

    // Refusing empty text matters to the parser, which hands the digits to std::stoull. The cast
    // is needed because std::isdigit is undefined for negative char values.
    bool isNumber (std::string_view text)
    {
        return ! text.empty()
               && std::all_of (text.begin(), text.end(),
                               [] (char c) { return std::isdigit (static_cast<unsigned char> (c)); });
    }

    bool isContinuationByte (char c)
    {
        return (static_cast<unsigned char> (c) & 0xC0) == 0x80;
    }

    // Drops the last UTF-8 character: its continuation bytes, then the byte
    // that leads them.
    void dropLastCharacter (std::string& text)
    {
        // For "é" (C3 A9) the loop removes A9 and the step after it removes C3.
        while (! text.empty() && isContinuationByte (text.back()))
            text.pop_back();
        if (! text.empty())
            text.pop_back();
    }

    // The hidden name for the page file `pageName` ("Song-000001.png"), with
    // the song's part cut, character by character, until it fits the folder.
    std::string hiddenName (const std::string& folder, const std::string& pageName, platform::ProcessId writer,
                            std::string_view suffix = temporarySuffix)
    {
        const std::string end = "." + std::to_string (writer) + std::string (suffix);
        // The last hyphen counts, since a song may contain others: "A-B-000001.png" splits into
        // "A-B" and "-000001.png". A page name without a hyphen makes the second substr throw
        // std::out_of_range.
        const size_t pageNumberStart = pageName.rfind ('-');
        std::string song = pageName.substr (0, pageNumberStart);
        const std::string pageNumber = pageName.substr (pageNumberStart);
        // Only the song gives way; page number, writer and suffix tell the files apart and stay
        // whole. Once the song is empty the name is returned even if it is still too long.
        while (! platform::nameFits (folder, "." + song + pageNumber + end) && ! song.empty())
            dropLastCharacter (song);
        return "." + song + pageNumber + end;
    }

    std::string folderOf (const fs::path& path)
    {
        return path.has_parent_path() ? path.parent_path().u8string() : std::string();
    }

    // What `name` says if it is the hidden name, ending in `suffix`, of a page
    // of `pngRoot`: ".<song>-<page>.png.<id><suffix>", the very name that page
    // and writer get.
    std::optional<temporary_names::Parsed> parseWith (const std::string& name, const fs::path& pngRoot,
                                                      std::string_view suffix)
    {
        // The size test also keeps the subtraction from wrapping below zero.
        if (name.size() <= suffix.size() || std::string_view (name).substr (name.size() - suffix.size()) != suffix)
            return std::nullopt;
        const std::string_view withoutSuffix = std::string_view (name).substr (0, name.size() - suffix.size());
        // For ".Song-000001.png.1234.part" this leaves "1234" as the writer and ".Song-000001.png"
        // as the page.
        const size_t writerStart = withoutSuffix.rfind ('.');
        if (writerStart == std::string_view::npos)
            return std::nullopt;
        const std::string_view writer = withoutSuffix.substr (writerStart + 1);
        const std::string_view page = withoutSuffix.substr (0, writerStart);
        const size_t pageNumberStart = page.rfind ('-');
        // The length test comes before the subtractions here and below, which would wrap on a
        // short page part.
        if (pageNumberStart == std::string_view::npos || page.size() < pageNumberStart + 1 + pageExtension.size()
            || page.substr (page.size() - pageExtension.size()) != pageExtension)
            return std::nullopt;
        const std::string_view pageNumber =
            page.substr (pageNumberStart + 1, page.size() - pageNumberStart - 1 - pageExtension.size());
        // Ten digits at most keep std::stoull from overflowing.
        if (pageNumber.size() < 6 || ! isNumber (pageNumber) || ! isNumber (writer) || writer.size() > 10)
            return std::nullopt;
        const auto id = static_cast<platform::ProcessId> (std::stoull (std::string (writer)));
        // The song comes from the root, not from `name`, where it may have been shortened.
        const std::string pageName =
            pngRoot.filename().u8string() + "-" + std::string (pageNumber) + std::string (pageExtension);
        // Rebuilding rejects what the checks above let through: another song's file, or a writer
        // such as "0012", which comes back as "12".
        if (hiddenName (folderOf (pngRoot), pageName, id, suffix) != name)
            return std::nullopt;
        const std::string pagePath =
            pngRoot.has_parent_path() ? (pngRoot.parent_path() / fs::u8path (pageName)).u8string() : pageName;
        return temporary_names::Parsed { id, pagePath, suffix == earlierPageSuffix };
    }
} // namespace

namespace temporary_names
{
    // Page 1 of "Song" in folder "out", written by process 1234, becomes
    // ".Song-000001.png.1234.part" in "out". Staying in that folder lets a plain rename give the
    // page its final name.
    std::string forPage (const std::string& pagePath, platform::ProcessId writer)
    {
        const fs::path page = fs::u8path (pagePath);
        const std::string hidden = hiddenName (folderOf (page), page.filename().u8string(), writer);
        return page.has_parent_path() ? (page.parent_path() / fs::u8path (hidden)).u8string() : hidden;
    }

    std::string forEarlierPage (const std::string& pagePath, platform::ProcessId writer)
    {
        const fs::path page = fs::u8path (pagePath);
        const std::string hidden = hiddenName (folderOf (page), page.filename().u8string(), writer, earlierPageSuffix);
        return page.has_parent_path() ? (page.parent_path() / fs::u8path (hidden)).u8string() : hidden;
    }

    // No name can end in both suffixes, so the order of the two attempts does not affect the
    // result.
    std::optional<Parsed> parse (const std::string& name, const std::string& pngRoot)
    {
        const fs::path root = fs::u8path (pngRoot);
        if (auto parsed = parseWith (name, root, temporarySuffix))
            return parsed;
        return parseWith (name, root, earlierPageSuffix);
    }
} // namespace temporary_names
