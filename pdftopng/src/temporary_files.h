#pragma once

#include <vector>

// Removes the temporary files of a conversion when a signal ends the program
// (Ctrl-C, a polite kill), so none is left behind.
namespace temporary_files
{
    // Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
    void removeOnTermination();

    // Names the files to remove if such a signal arrives: every path that may
    // exist as a temporary file (removing one that does not is harmless).
    // The list must stay unchanged while published; nullptr withdraws it.
    void publish (const std::vector<const char*>* paths);
} // namespace temporary_files
