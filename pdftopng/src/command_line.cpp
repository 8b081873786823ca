/*
 * Turns the argument list into a CommandLine in one pass from left to right, starting from the
 * defaults of Options. Options are matched by their exact text, and the two other arguments are
 * the PDF path and then the PNG root. Whatever cannot be understood throws a ConversionError made
 * by usageError, so a caller never gets a half-filled result. Page numbers are checked only for
 * being whole numbers here, not against each other or the document.
 */
#include "command_line.h"

#include "conversion_error.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    // Returns the error rather than throwing it, so each caller's own throw shows where control
    // ends.
    ConversionError usageError (const std::string& message)
    {
        return ConversionError (ExitStatus::OtherError, message + " (pdftopng -h shows the usage)");
    }

    int parseInteger (const char* option, const char* text)
    {
        // strtol sets errno on overflow but does not clear it, so an older ERANGE would reject a
        // good number.
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol (text, &end, 10);
        // An empty text leaves end at text, and "12x" leaves it at the x; both are refused. The
        // bounds of a thousand million either way keep the cast to int from overflowing where long
        // is wider. Negative numbers such as -5 pass.
        if (end == text || *end != '\0' || errno == ERANGE || value < -1000000000L || value > 1000000000L)
            throw usageError (std::string ("option ") + option + " needs a whole number, not '" + text + "'");
        return static_cast<int> (value);
    }

    double parseResolution (const char* text)
    {
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod (text, &end);
        // strtod also reads "inf" and "nan", which isfinite refuses; "72.5" passes, while "0" and
        // "1e400" do not.
        if (end == text || *end != '\0' || errno == ERANGE || ! std::isfinite (value) || value <= 0.0)
            throw usageError (std::string ("option -r needs a positive resolution in dpi, not '") + text + "'");
        return value;
    }
} // namespace

CommandLine parseCommandLine (int argc, const char* const* argv)
{
    CommandLine result;
    Options& options = result.options;
    int positional = 0;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (! optionsEnded && std::strcmp (arg, "--") == 0)
        {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a file argument, and so does everything after "--", so a PDF named
        // "-f" can be given.
        const bool isOption = ! optionsEnded && arg[0] == '-' && arg[1] != '\0';
        if (! isOption)
        {
            if (positional == 0)
                options.pdfPath = arg;
            else if (positional == 1)
                options.pngRoot = arg;
            else
                throw usageError ("too many arguments");
            ++positional;
            continue;
        }

        // Takes the next argument and moves the loop past it: in "-f 3 in.pdf out", i goes from 1
        // to 2, and the loop goes on at in.pdf. The argument is taken even if it starts with a
        // dash, so "-upw -q" gives the password "-q". To be called once for each option that has a
        // value.
        auto value = [&]() -> const char*
        {
            if (i + 1 >= argc)
                throw usageError (std::string ("option ") + arg + " needs a value");
            return argv[++i];
        };

        // A value joined to its option, as in "-f3", is unknown. A repeated option overwrites the
        // earlier one, and of -v and -h the later decides the action.
        if (std::strcmp (arg, "-f") == 0)
            options.firstPage = parseInteger (arg, value());
        else if (std::strcmp (arg, "-l") == 0)
            options.lastPage = parseInteger (arg, value());
        else if (std::strcmp (arg, "-r") == 0)
            options.dpi = parseResolution (value());
        else if (std::strcmp (arg, "-gray") == 0)
            options.forceGray = true;
        else if (std::strcmp (arg, "-upw") == 0)
            options.userPassword = value();
        else if (std::strcmp (arg, "-opw") == 0)
            options.ownerPassword = value();
        else if (std::strcmp (arg, "-q") == 0)
            options.quiet = true;
        else if (std::strcmp (arg, "-verbose") == 0)
            options.verbose = true;
        else if (std::strcmp (arg, "-progress") == 0)
            options.progress = true;
        else if (std::strcmp (arg, "-stop-at-eof") == 0)
            options.stopAtInputEnd = true;
        else if (std::strcmp (arg, "-v") == 0)
            result.action = Action::ShowVersion;
        else if (std::strcmp (arg, "-h") == 0 || std::strcmp (arg, "-help") == 0 || std::strcmp (arg, "--help") == 0)
            result.action = Action::ShowHelp;
        else
            throw usageError (std::string ("unknown option ") + arg);
    }

    // Help and version need no files, but an unknown option or a third file argument has already
    // thrown above, even beside -h.
    if (result.action == Action::Convert && positional != 2)
        throw usageError ("expected a PDF file and a PNG root");
    return result;
}

// One string literal, not to be freed. The options and the default of 150 are written out by hand,
// so a change to the parser or to Options needs one here too.
const char* usageText()
{
    return "Usage: pdftopng [options] PDF-file PNG-root\n"
           "Renders every page to PNG-root-NNNNNN.png (NNNNNN: the page number in six digits).\n"
           "  -f N           first page to render\n"
           "  -l N           last page to render\n"
           "  -r DPI         resolution in pixels per inch (default 150)\n"
           "  -gray          write grayscale pages, even from colour\n"
           "  -upw PASSWORD  user password of an encrypted PDF\n"
           "  -opw PASSWORD  owner password of an encrypted PDF\n"
           "  -q             print no messages, not even errors\n"
           "  -verbose       print each page as it is written, the time of each phase and\n"
           "                 the PDF library's warnings\n"
           "  -progress      print \"page N of M\" on standard output as each page is written\n"
           "  -stop-at-eof   stop as on Ctrl-C when standard input ends (for a program that\n"
           "                 runs pdftopng and may need to stop it, or may itself end)\n"
           "  -v             print the version and licence\n"
           "  -h             print this help\n"
           "Exit status: 0 every page written, none with an error; 1 the PDF could not be read\n"
           "(no page could be drawn, or none holds anything of the PDF); 2 an output file\n"
           "could not be written; 3 a password is needed; 4 a page's name is too long;\n"
           "5 every page that could be drawn was written,\n"
           "but some were drawn with errors or could not be drawn (each is named on stderr:\n"
           "\"page N is damaged: ...\" or \"page N could not be drawn: ...\", the latter without\n"
           "a file); a repaired file structure or a font that is not embedded is no error;\n"
           "6 another program held a page of an earlier run open for longer than pdftopng\n"
           "waits for it (about two seconds); 99 any other error (usage, out of memory).\n";
}
