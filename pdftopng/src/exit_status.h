#pragma once

// The exit statuses that callers of pdftopng rely on: its contract with the
// program, which includes this header to tell its users what went wrong.
enum class ExitStatus : int
{
    Success = 0,
    CannotReadPdf = 1,
    CannotWriteOutput = 2,
    PasswordRequired = 3,
    NameTooLong = 4,
    // Every page that could be drawn was written, but some were drawn with
    // errors or could not be drawn at all (those have no file); each is
    // named on stderr.
    PagesDamaged = 5,
    PageInUse = 6, // another program held a page open for longer than the converter waits
    OtherError = 99,
};
