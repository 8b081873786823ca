#pragma once

#include <stdexcept>
#include <string>

// The exit statuses that callers of pdftopng rely on.
enum class ExitStatus : int
{
    Success = 0,
    CannotReadPdf = 1,
    CannotWriteOutput = 2,
    PasswordRequired = 3,
    OtherError = 99,
};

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
