#pragma once

#include "command_line.h"
#include "exit_status.h"

// Renders the pages the options ask for into PNG files, on every core.
// Every page that can be drawn is drawn, through damage: returns Success
// when no page had an error, or PagesDamaged when some were drawn with
// errors or could not be drawn (each named on stderr, those without an
// image file). Where a page cannot be written, or none can be drawn,
// removes the pages it wrote and throws ConversionError with the exit
// status to report. Meant to be called once, just before the process
// ends: it leaves MuPDF's memory to the system.
ExitStatus convertPdfToPng (const Options& options);
