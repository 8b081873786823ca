// The extended-length form the Windows converter gives every path before a
// file call, so that Windows takes it at any length. Wine takes long paths
// without it, so the rule is tested here, as plain string work.
#include "../src/windows_paths.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace
{
    // The fields are plain pointers, so a row holds string literals; the long paths, built at run
    // time, are checked in main instead.
    struct PathCase
    {
        const char* name;
        const char* path;
        const char* currentFolder;
        const char* expected;
    };

    // 38 characters up to the last backslash and 200 of 's' make 238, still under 260: it takes
    // the names added in main to pass that.
    const std::string longFolder = "C:\\Users\\ann\\OneDrive\\Documents\\Songs\\" + std::string (200, 's');

    // Full drive paths come with a current folder on another drive, so a result that wrongly used
    // the folder would differ. '..\page' from 'C:\Users\ann\' drops 'ann' and gives
    // 'C:\Users\page' behind the prefix; 'D:page' from 'C:\work' starts at the root of D, as the
    // folder is on another drive. Windows resolves no '.', '..' or '/' behind the prefix, so that
    // has to be done before it is added. The non-ASCII literals are split because the hex escape
    // would take the 'e' after it as one more digit.
    const PathCase pathCases[] = {
        { "a drive's path", "C:\\Users\\ann\\Songs\\Song-000001.png", "D:\\",
          "\\\\?\\C:\\Users\\ann\\Songs\\Song-000001.png" },
        { "forward slashes", "C:/Users/ann/Song/Song", "D:\\", "\\\\?\\C:\\Users\\ann\\Song\\Song" },
        { "repeated separators and '.'", "Z:\\tmp\\.\\out\\\\page", "D:\\", "\\\\?\\Z:\\tmp\\out\\page" },
        { "'..' takes the name before it", "C:\\a\\b\\..\\c", "D:\\", "\\\\?\\C:\\a\\c" },
        { "'..' never leaves the drive", "C:\\..\\..\\a", "D:\\", "\\\\?\\C:\\a" },
        { "a share", "\\\\server\\share\\Songs\\page", "C:\\", "\\\\?\\UNC\\server\\share\\Songs\\page" },
        { "'..' never leaves the share", "\\\\server\\share\\..\\x", "C:\\", "\\\\?\\UNC\\server\\share\\x" },
        { "a share with forward slashes", "//server/share/x", "C:\\", "\\\\?\\UNC\\server\\share\\x" },
        { "relative to the current folder", "out\\page", "C:\\Users\\ann", "\\\\?\\C:\\Users\\ann\\out\\page" },
        { "relative, up a folder", "..\\page", "C:\\Users\\ann\\", "\\\\?\\C:\\Users\\page" },
        { "relative to a current folder on a share", "page", "\\\\srv\\share\\x", "\\\\?\\UNC\\srv\\share\\x\\page" },
        { "from the current drive's root", "\\Songs\\page", "D:\\work", "\\\\?\\D:\\Songs\\page" },
        { "from the current share's root", "\\Songs\\page", "\\\\srv\\share\\x",
          "\\\\?\\UNC\\srv\\share\\Songs\\page" },
        { "drive-relative, the current drive", "c:page", "C:\\work", "\\\\?\\C:\\work\\page" },
        { "drive-relative, another drive", "D:page", "C:\\work", "\\\\?\\D:\\page" },
        { "current folder in the extended form", "page", "\\\\?\\C:\\deep", "\\\\?\\C:\\deep\\page" },
        { "current share in the extended form", "page", "\\\\?\\UNC\\srv\\share", "\\\\?\\UNC\\srv\\share\\page" },
        { "already extended: as it is", "\\\\?\\C:\\a\\..\\b", "D:\\", "\\\\?\\C:\\a\\..\\b" },
        { "a device: as it is", "\\\\.\\pipe\\x", "D:\\", "\\\\.\\pipe\\x" },
        { "dots and spaces end the last name", "C:\\Songs\\name. .", "D:\\", "\\\\?\\C:\\Songs\\name" },
        { "a folder's name loses one final dot", "C:\\a..\\b", "D:\\", "\\\\?\\C:\\a.\\b" },
        { "a folder's final space stays", "C:\\Amazing Grace \\Amazing Grace -000001.png", "D:\\",
          "\\\\?\\C:\\Amazing Grace \\Amazing Grace -000001.png" },
        { "a final separator", "C:\\Songs\\", "D:\\", "\\\\?\\C:\\Songs" },
        { "a drive's root", "C:\\", "D:\\", "\\\\?\\C:\\" },
        { "non-ASCII names pass as they are",
          "C:\\Lieder\\Gr\xc3\xbc\xc3\x9f"
          "e \xe6\x97\xa5\\p",
          "D:\\",
          "\\\\?\\C:\\Lieder\\Gr\xc3\xbc\xc3\x9f"
          "e \xe6\x97\xa5\\p" },
    };
} // namespace

int main()
{
    int failures = 0;
    // Compares the whole text, letter case included: 'c:page' must come back with 'C:'. A mismatch
    // is counted and the run goes on, so one run shows every failing case.
    const auto check =
        [&] (const char* name, const std::string& path, const std::string& folder, const std::string& expected)
    {
        const std::string result = windows_paths::extended (path, folder);
        if (result != expected)
        {
            std::printf ("%s: '%s' from '%s' gave '%s', expected '%s'\n", name, path.c_str(), folder.c_str(),
                         result.c_str(), expected.c_str());
            ++failures;
        }
    };
    for (const PathCase& c : pathCases)
        check (c.name, c.path, c.currentFolder, c.expected);
    // Past 260 characters, where Windows needs the extended form.
    const std::string page = longFolder + "\\" + std::string (100, 't') + "\\.Song-000001.png.1234.part";
    // The path names its own drive, so nothing of 'D:\' may appear and only the prefix is added.
    check ("a path of 400 characters", page, "D:\\", "\\\\?\\" + page);
    // The relative path alone has 105 characters; joined to the folder it has 238 + 1 + 105 = 344,
    // so it is the joined length that passes 260.
    check ("a long relative path", std::string (100, 't') + "\\page", longFolder,
           "\\\\?\\" + longFolder + "\\" + std::string (100, 't') + "\\page");
    // The 2 stands for the two long paths checked outside the table; a check added there must
    // raise it.
    std::printf ("%d of %zu cases failed\n", failures, std::size (pathCases) + 2);
    return failures == 0 ? 0 : 1;
}
