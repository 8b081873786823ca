#pragma once

#include "mupdf_context.h"
#include "mupdf_handles.h"
#include "pdf_document.h"

#include <vector>

// A page's pixels: gray (1 byte a pixel) or RGB (3 bytes a pixel), no alpha.
struct RenderedPage
{
    PixmapHandle pixmap;
    bool grayOnly = false; // every pixel gray, so it can be stored as gray
};

// Draws pages on white at one resolution, in gray when forceGray is set
// and in RGB otherwise. One per thread: it reuses its pixel memory from
// page to page, which saves the kernel clearing fresh pages of memory.
class PageRasteriser
{
public:
    PageRasteriser (const ThreadContext& context, double dpi, bool forceGray);

    // The result uses this rasteriser's memory: it is valid until the next
    // call. Throws ConversionError (CannotReadPdf) when part of the page
    // cannot be drawn, e.g. a damaged image (judged as strictly as
    // PdfDocument::readPage does for a repaired file).
    RenderedPage render (const PageContent& page);

private:
    fz_context* context;
    const LibraryMessages& messages;
    float scale;
    bool forceGray;
    std::vector<unsigned char> pixels;
};

// True when every RGB pixel has equal red, green and blue.
bool isGrayOnly (const unsigned char* samples, int width, int height, int stride);
