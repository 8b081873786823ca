// A stand-in for pdftopng.exe in the tests of the Windows program. It takes the same
// command line (options, then the PDF path and the prefix of the page images), appends its arguments
// to the file named by CANTAPLEX_STAND_IN_LOG (UTF-8, each argument ended by a NUL, one
// call a line) and then, by CANTAPLEX_STAND_IN_MODE:
//   (unset)  writes two pages, <prefix>-000001.png and <prefix>-000002.png, and exits 0
//   fail     writes the first page and exits 1, as the converter does for a damaged file

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <windows.h>

namespace
{
// A valid 1 x 1 PNG: what a real run leaves for a page.
const unsigned char pagePng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0x0d,
    0xef, 0x46, 0xb8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

std::string toUtf8 (const wchar_t* text)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result (static_cast<size_t> (size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

void recordCall (int argc, wchar_t** argv)
{
    const wchar_t* logPath = _wgetenv (L"CANTAPLEX_STAND_IN_LOG");
    if (logPath == nullptr)
        return;

    if (FILE* log = _wfopen (logPath, L"ab"))
    {
        for (int i = 1; i < argc; ++i)
        {
            const auto argument = toUtf8 (argv[i]);
            std::fwrite (argument.c_str(), 1, argument.size() + 1, log);
        }
        std::fputc ('\n', log);
        std::fclose (log);
    }
}

bool writePage (const std::wstring& prefix, int page)
{
    wchar_t suffix[32];
    std::swprintf (suffix, 32, L"-%06d.png", page);
    FILE* file = _wfopen ((prefix + suffix).c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite (pagePng, 1, sizeof (pagePng), file) == sizeof (pagePng);
    return std::fclose (file) == 0 && written;
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    recordCall (argc, argv);

    int first = 1;
    while (first < argc && argv[first][0] == L'-')
        ++first;
    if (argc - first != 2)
        return 99;
    const std::wstring prefix = argv[first + 1];

    const wchar_t* mode = _wgetenv (L"CANTAPLEX_STAND_IN_MODE");
    const bool fail = mode != nullptr && std::wcscmp (mode, L"fail") == 0;

    for (int page = 1; page <= (fail ? 1 : 2); ++page)
        if (! writePage (prefix, page))
            return 2;

    return fail ? 1 : 0;
}
