/*
 * Rewrites a path by string work alone: extended() makes the slashes uniform, absolute() splits
 * the result into a root and the part below it, and normalisedNames() cleans that part before it
 * is joined again behind a prefix. Keeping the root apart is what stops ".." from climbing out of
 * a drive or share. The functions share no state and ask the system nothing; the current folder
 * comes in as an argument and may itself be in the extended form.
 */
#include "windows_paths.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace
{
    constexpr std::string_view extendedPrefix = "\\\\?\\";
    constexpr std::string_view devicePrefix = "\\\\.\\";
    // Begins with extendedPrefix, so a test for that one matches share paths too.
    constexpr std::string_view extendedSharePrefix = "\\\\?\\UNC\\";

    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
    // and an empty one does not throw.
    bool startsWith (std::string_view text, std::string_view start)
    {
        return text.substr (0, start.size()) == start;
    }

    bool isDriveLetter (char c)
    {
        // The cast matters: a byte of a UTF-8 name may be a negative char, which isalpha must not
        // be given.
        return std::isalpha (static_cast<unsigned char> (c)) != 0;
    }

    bool hasDrive (std::string_view path)
    {
        return path.size() >= 2 && isDriveLetter (path[0]) && path[1] == ':';
    }

    // A path split where Windows splits it: the root ("C:" or
    // "\\server\share"), which ".." never leaves, and the names below it.
    struct RootedPath
    {
        std::string root;
        // Either empty or beginning with a backslash.
        std::string below;
    };

    std::string withBackslashes (std::string path)
    {
        std::replace (path.begin(), path.end(), '/', '\\');
        return path;
    }

    // An absolute path of the current folder, in the plain form.
    std::string plainFolder (const std::string& folder)
    {
        const std::string path = withBackslashes (folder);
        // The share prefix must be tested first: "\\?\UNC\server\share" would otherwise lose only
        // "\\?\" and become the relative-looking "UNC\server\share".
        if (startsWith (path, extendedSharePrefix))
            return "\\\\" + path.substr (extendedSharePrefix.size());
        if (startsWith (path, extendedPrefix))
            return path.substr (extendedPrefix.size());
        return path;
    }

    RootedPath splitShare (const std::string& path)
    {
        // "\\server\share\rest": the root ends at the third separator.
        size_t end = path.find ('\\', 2);
        if (end != std::string::npos)
            end = path.find ('\\', end + 1);
        // A share with nothing below it, or a server name alone, is all root.
        if (end == std::string::npos)
            return { path, "" };
        return { path.substr (0, end), path.substr (end) };
    }

    // Expects backslashes only. It calls itself with an empty folder once it has built a path that
    // no longer needs one.
    RootedPath absolute (const std::string& path, const std::string& currentFolder)
    {
        if (startsWith (path, "\\\\"))
            return splitShare (path);
        if (hasDrive (path))
        {
            // "C:" and "C:name" start from a folder on that drive, "C:\name" from its root.
            const bool driveRelative = path.size() == 2 || path[2] != '\\';
            if (! driveRelative)
                return { path.substr (0, 2), path.substr (2) };
            const std::string folder = plainFolder (currentFolder);
            const bool sameDrive = hasDrive (folder)
                                   && std::toupper (static_cast<unsigned char> (folder[0]))
                                          == std::toupper (static_cast<unsigned char> (path[0]));
            // With the folder "C:\work", "c:a" becomes "C:\work\a", which the second call splits
            // into "C:" and "\work\a".
            if (sameDrive)
                return absolute (folder + "\\" + path.substr (2), "");
            return { path.substr (0, 2), "\\" + path.substr (2) };
        }
        const std::string folder = plainFolder (currentFolder);
        if (! startsWith (folder, "\\") && ! hasDrive (folder))
            return { "", "\\" + path }; // no folder to start from: not expected of Windows
        const RootedPath current = absolute (folder, "");
        // One leading backslash keeps the drive or share of the current folder but drops its
        // names.
        if (startsWith (path, "\\"))
            return { current.root, path };
        return { current.root, current.below + "\\" + path };
    }

    void trimEnd (std::string& name, std::string_view characters)
    {
        while (! name.empty() && characters.find (name.back()) != std::string_view::npos)
            name.pop_back();
    }

    // "\a\.\b\..\c. " gives "a" and "c": "." shrinks to nothing, ".." removes "b", and the last
    // name loses its dot and space.
    std::vector<std::string> normalisedNames (const std::string& below)
    {
        std::vector<std::string> names;
        size_t start = 0;
        // The "<=" lets a trailing separator yield one last, empty name, so the folder before it
        // is not trimmed as a last name.
        while (start <= below.size())
        {
            size_t end = below.find ('\\', start);
            if (end == std::string::npos)
                end = below.size();
            std::string name = below.substr (start, end - start);
            const bool last = end == below.size();
            start = end + 1;
            // Must come before the trimming, which would eat the dots of "..".
            if (name == "..")
            {
                if (! names.empty())
                    names.pop_back();
                continue;
            }
            if (last)
                trimEnd (name, ". ");
            else if (! name.empty() && name.back() == '.')
                name.pop_back(); // also turns "." into nothing
            if (! name.empty())
                names.push_back (name);
        }
        return names;
    }
} // namespace

namespace windows_paths
{
    std::string extended (const std::string& path, const std::string& currentFolder)
    {
        // Comes before any change, since such paths are handed back exactly as given.
        if (startsWith (path, extendedPrefix) || startsWith (path, devicePrefix))
            return path;
        const RootedPath rooted = absolute (withBackslashes (path), currentFolder);
        // A share's root already has two leading backslashes; the prefix brings its own, so they
        // are cut.
        std::string result = startsWith (rooted.root, "\\\\")
                                 ? std::string (extendedSharePrefix) + rooted.root.substr (2)
                                 : std::string (extendedPrefix) + rooted.root;
        const std::vector<std::string> names = normalisedNames (rooted.below);
        // A bare "C:" would not name the root folder, so the separator is put back: "\\?\C:\".
        if (names.empty())
            return result + "\\";
        for (const std::string& name : names)
            result += "\\" + name;
        return result;
    }
} // namespace windows_paths
