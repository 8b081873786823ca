#pragma once

#include <string>

// A seccomp filter on every thread of the process: the system calls the
// converter makes once it is confined, and no others. It cannot make a socket
// or start a program, trace or read another process, or change the system.
namespace seccomp_filter
{
    // Installs the filter; `failure` says why not where it returns false.
    bool install (std::string& failure);

    // What the filter leaves out, in a few words.
    const char* coverage();
} // namespace seccomp_filter
