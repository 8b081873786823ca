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
    PageInUse = 6, // another program held a page open for longer than the converter waits
    OtherError = 99,
};
