#pragma once

#include <mupdf/pdf.h>

#include <vector>

// MuPDF gives up on the rest of a page when it cannot load one object that
// the page draws: an image of width 0, a JPEG 2000 image that cannot be
// decoded, a shading, a Type 3 font whose glyphs cannot be run. A name that
// the resources lack costs only its own operator. So a page that MuPDF gave up
// on is read again with the objects that cannot be loaded taken out of their
// resource dictionaries, wherever the page reaches them (its own resources,
// those of its forms, patterns, soft masks and Type 3 fonts), and put back
// after: the file is as it was for the other pages, which hear of those
// objects' damage as they load them.
//
// Only the thread that reads pages may use the document meanwhile.
class BrokenResources
{
public:
    // Finds the objects that cannot be loaded, and takes them out. Throws
    // MuPDF's memory errors, as MupdfError.
    BrokenResources (fz_context* ctx, pdf_document* document, pdf_obj* pageResources);

    // Puts them back, when putBack has not.
    ~BrokenResources();

    BrokenResources (const BrokenResources&) = delete;
    BrokenResources& operator= (const BrokenResources&) = delete;

    bool found() const { return ! removed.empty(); }

    // Puts them back. Throws MuPDF's errors, as MupdfError.
    void putBack();

    // One name taken out of a resource dictionary, and what it named; each
    // is kept until released.
    struct Entry
    {
        pdf_obj* dictionary;
        pdf_obj* name;
        pdf_obj* object;
    };

private:
    void release();

    fz_context* context;
    std::vector<Entry> removed;
};
