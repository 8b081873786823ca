#pragma once

#include <vector>

// Removes the temporary files of a conversion when the program is stopped
// politely (Ctrl-C, a termination signal, the console closed), so none is
// left behind.
namespace temporary_files
{
    // Installs the handlers.
    void removeOnTermination();

    // Names the files to remove if such a stop comes: every path that may
    // exist as a temporary file (removing one that does not is harmless).
    // The list must stay unchanged while published; nullptr withdraws it.
    void publish (const std::vector<const char*>* paths);
} // namespace temporary_files
