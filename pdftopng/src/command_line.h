#pragma once

#include <string>

// What the user asked for on the command line.
struct Options
{
    std::string pdfPath;
    std::string pngRoot;
    int firstPage = 1;
    int lastPage = 0; // 0: up to the last page
    double dpi = 150.0;
    bool forceGray = false;
    std::string userPassword;
    std::string ownerPassword;
    bool quiet = false;
    bool verbose = false;
    bool progress = false;   // "page N of M" on standard output as pages are written
    bool stopAtInputEnd = false; // stop as on Ctrl-C when standard input ends
    // Give up, once the PDF is open, all but the output folder (confinement.h);
    // off only where the caller confines the process itself, once.
    bool confine = true;
};

enum class Action
{
    Convert,
    ShowHelp,
    ShowVersion,
};

struct CommandLine
{
    Action action = Action::Convert;
    Options options;
};

// Throws ConversionError (OtherError) for an unknown option, a bad value or a
// wrong number of arguments.
CommandLine parseCommandLine (int argc, const char* const* argv);

const char* usageText();
