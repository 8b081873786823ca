// Feeds one input through what the converter does to a file: opening it,
// finding its catalog and page tree where they are lost, sizing the pages,
// drawing the first pages at a low resolution and writing them, into a
// temporary folder of its own. Beyond the sanitizers' reports, it stops on
// a hang and on what the program's callers rely on: a known exit status,
// and a folder holding nothing but whole pages after a success and nothing
// after a failure.

#include "../src/command_line.h"
#include "../src/confinement.h"
#include "../src/conversion.h"
#include "../src/conversion_error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    constexpr double lowResolution = 18.0;
    constexpr int pagesDrawn = 2;
    // A hang, counted in the processor time of every thread, which unlike the
    // wall time does not grow with the machine's load.
    constexpr double longestSeconds = 10.0;

    const fs::path& workFolder()
    {
        static const fs::path folder = []
        {
            const fs::path made = fs::temp_directory_path() / ("pdftopng-fuzz-" + std::to_string (getpid()));
            fs::create_directories (made / "pages");
            return made;
        }();
        return folder;
    }

    [[noreturn]] void stop (const std::string& what)
    {
        std::fprintf (stderr, "pdftopng fuzz target: %s\n", what.c_str());
        std::abort();
    }

    ExitStatus convert (const Options& options)
    {
        try
        {
            return convertPdfToPng (options, MupdfMemory::Freed);
        }
        catch (const ConversionError& error)
        {
            return error.status();
        }
        catch (const std::bad_alloc&)
        {
            return ExitStatus::OtherError;
        }
    }

    // The pages left in the folder after a conversion that gave `status`.
    void checkFolder (const fs::path& folder, ExitStatus status)
    {
        const bool pagesExpected = status == ExitStatus::Success || status == ExitStatus::PagesDamaged;
        for (const fs::directory_entry& entry : fs::directory_iterator (folder))
        {
            const std::string name = entry.path().filename().string();
            if (! pagesExpected)
                stop ("status " + std::to_string (static_cast<int> (status)) + " left " + name);
            if (name.rfind ("page-", 0) != 0 || entry.path().extension() != ".png")
                stop ("a conversion left " + name);
        }
    }
} // namespace

// The target runs confined as the converter does, once, for the whole run
// (confining again for every input would stack the kernel's layers up to its
// limit): to its work folder, and to the folders libFuzzer reads inputs from
// (its arguments, -dict) and writes new inputs and findings into (the first
// argument, -artifact_prefix).
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    confinement::Allowed allowed;
    allowed.writableFolders.push_back (workFolder().string());
    allowed.readableFolders.push_back (workFolder().string());
    bool firstFolder = true;
    for (int index = 1; index < *argc; ++index)
    {
        const std::string argument = (*argv)[index];
        const std::string artifactPrefix = "-artifact_prefix=", dictionary = "-dict=";
        if (argument.rfind (artifactPrefix, 0) == 0)
            allowed.writableFolders.push_back (
                fs::path (argument.substr (artifactPrefix.size())).parent_path().string());
        else if (argument.rfind (dictionary, 0) == 0) // read after this function
            allowed.readableFolders.push_back (fs::path (argument.substr (dictionary.size())).parent_path().string());
        else if (argument.rfind ("-", 0) != 0)
        {
            allowed.readableFolders.push_back (argument);
            if (firstFolder)
                allowed.writableFolders.push_back (argument);
            firstFolder = false;
        }
    }
    allowed.writableFolders.push_back (fs::current_path().string()); // findings without a prefix
    const confinement::Protections protections = confinement::confine (allowed);
    std::fprintf (stderr, "pdftopng fuzz target: confined:\n%s", confinement::describe (protections).c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const fs::path pdf = workFolder() / "input.pdf";
    const fs::path pages = workFolder() / "pages";
    {
        std::ofstream file (pdf, std::ios::binary | std::ios::trunc);
        file.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    }

    Options options;
    options.pdfPath = pdf.string();
    options.pngRoot = (pages / "page").string();
    options.dpi = lowResolution;
    options.lastPage = pagesDrawn;
    options.quiet = true;
    options.confine = false; // confined once, above
    const std::clock_t start = std::clock();
    const ExitStatus status = convert (options);
    const double seconds = static_cast<double> (std::clock() - start) / CLOCKS_PER_SEC;
    if (seconds > longestSeconds)
        stop ("the conversion took " + std::to_string (seconds) + " s of processor time");
    switch (status)
    {
        case ExitStatus::Success:
        case ExitStatus::CannotReadPdf:
        case ExitStatus::PasswordRequired:
        case ExitStatus::PagesDamaged:
        case ExitStatus::OtherError: // out of memory, no page in the range
            break;
        default:
            stop ("unexpected status " + std::to_string (static_cast<int> (status)));
    }
    checkFolder (pages, status);
    for (const fs::directory_entry& entry : fs::directory_iterator (pages))
        fs::remove (entry.path());
    return 0;
}
