#include "temporary_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr std::string_view pageSuffix = ".png.";
    constexpr std::string_view temporarySuffix = ".part";

    bool isNumber (std::string_view text)
    {
        return ! text.empty()
               && std::all_of (text.begin(), text.end(),
                               [] (char c) { return std::isdigit (static_cast<unsigned char> (c)); });
    }

    // The writer's id in the name of a temporary file of a page of the PNG
    // root named rootName, if `name` is one.
    std::optional<platform::ProcessId> writerOf (std::string_view name, const std::string& rootName)
    {
        const std::string start = "." + rootName + "-";
        if (name.size() <= start.size() + temporarySuffix.size() || name.substr (0, start.size()) != start
            || name.substr (name.size() - temporarySuffix.size()) != temporarySuffix)
            return std::nullopt;
        // "000001.png.1234": the page number, then the writer's id
        const std::string_view middle = name.substr (start.size(), name.size() - start.size() - temporarySuffix.size());
        const size_t suffix = middle.find (pageSuffix);
        if (suffix == std::string_view::npos)
            return std::nullopt;
        const std::string_view pageNumber = middle.substr (0, suffix);
        const std::string_view writer = middle.substr (suffix + pageSuffix.size());
        if (pageNumber.size() < 6 || ! isNumber (pageNumber) || ! isNumber (writer) || writer.size() > 10)
            return std::nullopt;
        return static_cast<platform::ProcessId> (std::stoull (std::string (writer)));
    }
} // namespace

namespace temporary_names
{
    std::string forPage (const std::string& pagePath, platform::ProcessId writer)
    {
        const fs::path page = fs::u8path (pagePath);
        const std::string hidden =
            "." + page.filename().u8string() + "." + std::to_string (writer) + std::string (temporarySuffix);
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
