#pragma once

#include "command_line.h"

// Renders the pages the options ask for into PNG files, on every core.
// Returns when every page was written; otherwise removes the pages it wrote
// and throws ConversionError with the exit status to report. Meant to be
// called once, just before the process ends: it leaves MuPDF's memory to
// the system.
void convertPdfToPng (const Options& options);
