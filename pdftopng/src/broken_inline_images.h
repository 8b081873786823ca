#pragma once

#include <mupdf/pdf.h>

// An inline image that MuPDF cannot load (one of width 0, say) ends its
// reading of the page, as an object that it cannot load does (see
// broken_resources.h), and it has no name to take out of the resources.
// So a page that MuPDF gave up on is read again with such images cut out
// of its content streams: while it is read, its /Contents names copies of
// those streams without them (new objects of the document, which nothing
// else names), and the page's own /Contents is put back after.
//
// Only the thread that reads pages may use the document meanwhile.
class BrokenInlineImages
{
public:
    // Finds the inline images of the page's content streams that cannot be
    // loaded, and gives the page copies of its streams without them. Throws
    // MuPDF's memory errors, as MupdfError.
    BrokenInlineImages (fz_context* ctx, pdf_document* document, pdf_obj* page, pdf_obj* resources);

    // Puts the page's /Contents back, when putBack has not.
    ~BrokenInlineImages();

    BrokenInlineImages (const BrokenInlineImages&) = delete;
    BrokenInlineImages& operator= (const BrokenInlineImages&) = delete;

    bool found() const { return contents != nullptr; }

    // Puts the page's /Contents back. Throws MuPDF's errors, as MupdfError.
    void putBack();

private:
    void release();

    fz_context* context;
    pdf_obj* page = nullptr;     // kept while its /Contents is replaced
    pdf_obj* contents = nullptr; // the page's own /Contents, kept
};
