#pragma once

#include <string>

// Keeps track of the temporary files being written, so that a signal that
// ends the program (Ctrl-C, a polite kill) can remove them first.
namespace temporary_files
{
    // Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
    void removeOnTermination();

    // Registers a path about to be created; returns a slot for forget(),
    // or -1 when the path cannot be tracked (too long, no free slot).
    int track (const std::string& path);

    // Stops tracking a slot, once its file has been renamed or removed.
    void forget (int slot);
} // namespace temporary_files
