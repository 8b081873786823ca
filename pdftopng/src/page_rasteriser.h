#pragma once

#include "damaged_images.h"
#include "mupdf_allocator.h"
#include "mupdf_context.h"
#include "mupdf_handles.h"
#include "pdf_document.h"


// A page's pixels: gray (1 byte a pixel) or RGB (3 bytes a pixel), no alpha.
struct RenderedPage
{
    PixmapHandle pixmap;
    bool grayOnly = false; // every pixel gray, so it can be stored as gray
    int errors = 0;        // counted by MuPDF in parts it could not draw
};

// Draws pages on white at one resolution, in gray when forceGray is set
// and in RGB otherwise. One per thread: it reuses its pixel memory from
// page to page, which saves the kernel clearing fresh pages of memory.
class PageRasteriser
{
public:
    PageRasteriser (ThreadContext& context, double dpi, bool forceGray);

    // The result uses this rasteriser's memory: it is valid until the next
    // call. Parts that cannot be drawn (a damaged image) are left out and
    // counted, and MuPDF's messages about them go to the thread's
    // LibraryMessages. Throws ConversionError (CannotReadPdf, with MuPDF's
    // reason) when the page cannot be drawn at all, or is too large to draw
    // (past about 256 million pixels).
    // An image that another page found damaged is damage on this one too
    // (see damaged_images.h); those that this page finds go to `images`.
    RenderedPage render (const PageContent& page, DamagedImages& images);

private:
    void closeDevice (fz_device* device, const PageContent& page, fz_cookie& cookie);

    fz_context* context;
    LibraryMessages& messages;
    float scale;
    bool forceGray;
    BoundedBytes pixels;
};

// True when every RGB pixel has equal red, green and blue.
bool isGrayOnly (const unsigned char* samples, int width, int height, int stride);
