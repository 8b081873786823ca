// A Windows program for the converter's tests under Wine, doing what other
// programs do to its files there:
//   hold FILE      opens FILE as an image viewer does, letting others only read
//                  it (not rename or delete it), prints "holding <its process
//                  id>" and keeps it open until a line or the end of its input
//   hidden FILE... prints "hidden", "visible" or "missing" for each file
//   hide FILE...   gives each file the hidden attribute

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace
{
    int hold (const wchar_t* path)
    {
        HANDLE file =
            CreateFileW (path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            std::printf ("cannot open: error %lu\n", GetLastError());
            return 1;
        }
        std::printf ("holding %lu\n", GetCurrentProcessId());
        std::fflush (stdout);
        char line[16];
        std::fgets (line, sizeof line, stdin);
        CloseHandle (file);
        return 0;
    }

    int showHidden (int count, wchar_t** paths)
    {
        for (int i = 0; i < count; ++i)
        {
            const DWORD attributes = GetFileAttributesW (paths[i]);
            std::printf ("%s\n", attributes == INVALID_FILE_ATTRIBUTES       ? "missing"
                                 : (attributes & FILE_ATTRIBUTE_HIDDEN) != 0 ? "hidden"
                                                                             : "visible");
        }
        return 0;
    }

    int hide (int count, wchar_t** paths)
    {
        int failures = 0;
        for (int i = 0; i < count; ++i)
        {
            const DWORD attributes = GetFileAttributesW (paths[i]);
            if (attributes == INVALID_FILE_ATTRIBUTES
                || ! SetFileAttributesW (paths[i], attributes | FILE_ATTRIBUTE_HIDDEN))
                ++failures;
        }
        return failures == 0 ? 0 : 1;
    }
} // namespace

extern "C" int wmain (int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp (argv[1], L"hold") == 0)
        return hold (argv[2]);
    if (argc >= 2 && std::wcscmp (argv[1], L"hidden") == 0)
        return showHidden (argc - 2, argv + 2);
    if (argc >= 2 && std::wcscmp (argv[1], L"hide") == 0)
        return hide (argc - 2, argv + 2);
    std::fputs ("usage: pdftopng-file-tool hold FILE | hidden FILE... | hide FILE...\n", stderr);
    return 2;
}
