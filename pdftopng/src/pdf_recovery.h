#pragma once

#include <mupdf/pdf.h>

// Past the damage that MuPDF's own repair leaves: it rebuilds a lost
// cross-reference table, but a file whose trailer names no catalog, or
// whose page tree is lost or malformed, still opens with no pages, though
// its pages are there. Only runs when the document shows no first page.
namespace pdf_recovery
{
    // Gives the document a catalog and a page tree it can show pages from,
    // where its own cannot: the catalog is the one the trailer names, else
    // one found among the objects, else a new one; its page tree, if no
    // first page can be found in it, is replaced by one listing every page
    // object in the file in the order of their numbers (the order in which
    // nearly every program writes them). Leaves a document without any
    // page object as it is. Throws MuPDF's errors (out of memory).
    void findPages (fz_context* ctx, pdf_document* document);
} // namespace pdf_recovery
