#include "temporary_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr const char* pageSuffix = ".png.";
    constexpr const char* temporarySuffix = ".part";

    bool isNumber (const std::string& text)
    {
        return ! text.empty()
               && std::all_of (text.begin(), text.end(), [] (char c) { return std::isdigit (static_cast<unsigned char> (c)); });
    }

    bool startsWith (const std::string& text, const std::string& start)
    {
        return text.compare (0, start.size(), start) == 0;
    }

    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    // The writer's id in the name of a temporary file of a page of the PNG
    // root named rootName, if `name` is one.
    std::optional<platform::ProcessId> writerOf (const std::string& name, const std::string& rootName)
    {
        const std::string start = "." + rootName + "-";
        if (! startsWith (name, start) || ! endsWith (name, temporarySuffix))
            return std::nullopt;
        const std::string middle = name.substr (start.size(), name.size() - start.size() - std::string (temporarySuffix).size());
        const size_t suffix = middle.find (pageSuffix);
        if (suffix == std::string::npos)
            return std::nullopt;
        const std::string pageNumber = middle.substr (0, suffix);
        const std::string writer = middle.substr (suffix + std::string (pageSuffix).size());
        if (pageNumber.size() < 6 || ! isNumber (pageNumber) || ! isNumber (writer) || writer.size() > 10)
            return std::nullopt;
        return static_cast<platform::ProcessId> (std::stoull (writer));
    }
} // namespace

namespace temporary_names
{
    std::string forPage (const std::string& pagePath, platform::ProcessId writer)
    {
        const fs::path page = fs::u8path (pagePath);
        const std::string hidden = "." + page.filename().u8string() + "." + std::to_string (writer) + temporarySuffix;
        return page.has_parent_path() ? (page.parent_path() / fs::u8path (hidden)).u8string() : hidden;
    }

    void removeAbandoned (const std::string& pngRoot)
    {
        const fs::path root = fs::u8path (pngRoot);
        const std::string rootName = root.filename().u8string();
        const platform::ProcessId self = platform::currentProcess();
        std::vector<std::string> abandoned;
        std::error_code error;
        // Nothing to clean where the folder cannot be read: writing the pages
        // there will say why.
        for (fs::directory_iterator entry (root.has_parent_path() ? root.parent_path() : fs::path ("."), error), end;
             ! error && entry != end; entry.increment (error))
        {
            const std::string path = entry->path().u8string();
            const auto writer = writerOf (entry->path().filename().u8string(), rootName);
            // A file carrying this process's id was left by an earlier process
            // with the same id: this one has not written any yet.
            if (writer && (*writer == self || platform::writerHasEnded (*writer, path)))
                abandoned.push_back (path);
        }
        for (const std::string& path : abandoned)
            platform::removeFile (path.c_str());
    }
} // namespace temporary_names
