#pragma once

#include <mupdf/pdf.h>

#include <string>

// Opens the PDF at `path` (UTF-8) for MuPDF. A file that fits a modest share
// of the memory is read in one go and parsed from memory: MuPDF reads a file
// stream a few kilobytes at a time, seeking before many of the reads, which
// costs tens of thousands of system calls on a large document, all of them
// while the workers wait their turn at the document (and dearer still under
// Wine). Larger files are streamed. Throws MuPDF errors (call it through
// callMupdf).
pdf_document* openPdfFile (fz_context* ctx, const std::string& path);
