#pragma once

#include "exit_status.h"

#include <stdexcept>
#include <string>

// A failure that ends the conversion, with the status it exits with and a
// one-line message for the user.
class ConversionError : public std::runtime_error
{
public:
    ConversionError (ExitStatus status, const std::string& message)
        : std::runtime_error (message)
        , exitStatus (status)
    {
    }

    ExitStatus status() const { return exitStatus; }

private:
    ExitStatus exitStatus;
};
