#pragma once

#include <string>
#include <vector>

// The converter parses files from anywhere with a large C library: once it
// has opened its PDF and found its output folder, it gives up what it does
// not need, so that a file that takes the library over reaches nothing past
// the converter. Each system has its own implementation, with one file per
// mechanism behind it (confinement_linux.cpp: Landlock and a seccomp filter;
// confinement_windows.cpp: a job object and mitigation policies).
namespace confinement
{
    // What the confined process may still do by name; all else it reaches
    // only through the descriptors it opened before (the PDF, its pipes).
    struct Allowed
    {
        // Make, write, rename and remove files in these folders (the output
        // folder: its temporary and page files).
        std::vector<std::string> writableFolders;
        // Read files in these folders (a caller that feeds the converter a
        // file by name after it is confined: the fuzz target).
        std::vector<std::string> readableFolders;
    };

    // The protections in force, or that this system offers, each in a few
    // words, and those it lacks, each with why.
    struct Protections
    {
        std::vector<std::string> inForce;
        std::vector<std::string> missing;
    };

    // Confines the calling process, before it starts any thread that parses
    // the PDF: what it started earlier is not held on every system. Never
    // fails: a protection the system refuses is listed as missing, and the
    // converter goes on without it.
    Protections confine (const Allowed& allowed);

    // The protections as lines for the version text and -verbose.
    std::string describe (const Protections& protections);
} // namespace confinement
