// pdftopng: renders every page of a PDF file to PNG files.
// Usage: pdftopng [options] PDF-file PNG-root

#include "command_line.h"
#include "confinement.h"
#include "conversion.h"
#include "conversion_error.h"
#include "platform.h"
#include "temporary_files.h"

#include <mupdf/fitz/version.h>

#include <cstdio>
#include <new>

namespace
{
    int fail (const Options& options, ExitStatus status, const char* message)
    {
        if (! options.quiet)
            std::fprintf (stderr, "pdftopng: %s\n", message);
        return static_cast<int> (status);
    }
} // namespace

int pdftopngMain (int argc, char** argv)
{
    CommandLine commandLine;
    try
    {
        commandLine = parseCommandLine (argc, argv);
    }
    catch (const ConversionError& error)
    {
        return fail (commandLine.options, error.status(), error.what());
    }

#ifdef PDFTOPNG_WITHOUT_CONFINEMENT
    // The tests' build that shows what the confinement changes: nothing on the pages.
    commandLine.options.confine = false;
#endif
    const Options& options = commandLine.options;
    switch (commandLine.action)
    {
        case Action::ShowHelp:
            std::fputs (usageText(), stdout);
            return 0;
        case Action::ShowVersion:
            std::printf ("pdftopng %s, built on MuPDF %s\n"
                         "Licensed under the GNU Affero General Public License, version 3 or later.\n",
                         PDFTOPNG_VERSION, FZ_VERSION);
            // Told by confining this process as a conversion would be: what
            // the system takes and keeps, not what it was asked.
            std::printf ("Protections of a conversion here:\n%s",
                         confinement::describe (confinement::confine ({})).c_str());
            return 0;
        case Action::Convert:
            break;
    }

    temporary_files::removeOnTermination();
    try
    {
        return static_cast<int> (convertPdfToPng (options));
    }
    catch (const ConversionError& error)
    {
        return fail (options, error.status(), error.what());
    }
    catch (const std::bad_alloc&)
    {
        return fail (options, ExitStatus::OtherError, "out of memory");
    }
    catch (const std::exception& error)
    {
        return fail (options, ExitStatus::OtherError, error.what());
    }
}

// The system's entry point, here and not in the converter's library, which the
// fuzz target links with an entry point of its own.
#ifdef _WIN32
// Windows hands narrow arguments over in the ANSI code page, which cannot
// spell every file name: take the wide ones and pass them on as UTF-8.
extern "C" int wmain (int argc, wchar_t** wideArgv)
{
    return pdftopngMain (argc, fz_argv_from_wargv (argc, wideArgv));
}
#else
int main (int argc, char** argv)
{
    return pdftopngMain (argc, argv);
}
#endif
