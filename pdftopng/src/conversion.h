#pragma once

#include "command_line.h"
#include "exit_status.h"

// Renders the pages the options ask for into PNG files, on every core.
// Every page that can be drawn is drawn, through damage: returns Success
// when no page had an error, or PagesDamaged when some were drawn with
// errors or could not be drawn (each named on stderr, those without an
// image file). Where a page cannot be written, or none can be drawn,
// removes the pages it wrote and throws ConversionError with the exit
// status to report.
//
// A process that ends right after the conversion leaves MuPDF's memory (the
// document, its fonts and caches) to the system: freeing it object by
// object takes longer than drawing a page. One that goes on (the fuzz
// target) has it freed.
enum class MupdfMemory
{
    LeftToSystem,
    Freed,
};
ExitStatus convertPdfToPng (const Options& options, MupdfMemory memory = MupdfMemory::LeftToSystem);
