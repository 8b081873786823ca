#pragma once

#include "mupdf_handles.h"

#include <string>

// One page read from the document: its drawing commands, ready to be
// rasterised on any thread.
struct PageContent
{
    int pageNumber = 0; // 1-based
    DisplayListHandle list;
    fz_rect bounds; // in points
    bool hasColour = false; // some colour or image on it is not gray
};

// The PDF being converted. Only the thread that opened it may use it.
class PdfDocument
{
public:
    // Throws ConversionError (CannotReadPdf) when the file is missing or
    // is not a readable PDF.
    PdfDocument (fz_context* ctx, const std::string& path);

    // Throws ConversionError (PasswordRequired) when the document is
    // encrypted and neither password opens it.
    void unlock (const std::string& userPassword, const std::string& ownerPassword);

    // Throws ConversionError (CannotReadPdf) when the page tree is damaged.
    int pageCount() const;

    // Reads a page into a display list. Throws ConversionError
    // (CannotReadPdf) when the page is damaged, even if MuPDF could draw
    // part of it: a page with holes must not pass for a good one.
    PageContent readPage (int pageNumber) const;

private:
    fz_context* context;
    std::string path;
    DocumentHandle document;
};
