#pragma once

#include <mupdf/pdf.h>

#include <string>

// Opens the PDF at `path` (UTF-8) for MuPDF. A file of up to 16 MB that fits
// a modest share of the memory is read in one go and parsed from memory:
// MuPDF reads a file stream a few kilobytes at a time, seeking before many
// of the reads, thousands of system calls while the workers wait their turn
// at the document (dearer still under Wine). Larger files are streamed.
// Throws MupdfError.
pdf_document* openPdfFile (fz_context* ctx, const std::string& path);
