#pragma once

#include "confinement.h"

#include <string>

// Landlock: the file system narrowed to the folders the converter is allowed,
// TCP closed, and (where the kernel can) abstract Unix sockets and signals
// kept within the process. It holds the calling thread and the threads it
// starts afterwards, not those already running.
namespace landlock_rules
{
    // The Landlock ABI the kernel offers; 0 where it offers none.
    int kernelAbi();

    // What the rules cover at a given ABI, in a few words.
    std::string coverage (int abi);

    // Restricts the calling thread (no_new_privs must be set). Returns the
    // ABI it used, or 0 and why not in `failure`.
    int restrictCallingThread (const confinement::Allowed& allowed, std::string& failure);
} // namespace landlock_rules
