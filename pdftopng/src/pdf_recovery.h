#pragma once

#include <mupdf/pdf.h>

#include <vector>

// The pages of a document as its page tree gives them, past the damage
// that MuPDF's own repair leaves: it rebuilds a lost cross-reference table,
// but trusts the tree's counts, ends in a tree that loops, and finds no
// page where the trailer names no catalog or the catalog's tree is lost.
namespace pdf_recovery
{
    struct FoundPages
    {
        int count = 0;
        // By page index: one of the pages of a lost part of the tree (its
        // parent's count keeps the place of those pages), which cannot be
        // drawn.
        std::vector<bool> ofLostNode;
        // No page tree was found: the pages are in the order of their
        // objects, which is a guess.
        bool orderGuessed = false;
        // The document was given a catalog or page tree of its own, which a
        // later repair of the file would undo.
        bool documentChanged = false;
    };

    // Reads the catalog's page tree (see page_tree.h) and, where MuPDF would
    // not find the same pages, gives the catalog a tree that lists them.
    // Where the catalog is lost (or the trailer names none) it is looked
    // for among the objects (by /Type /Catalog, or untyped by its /Pages),
    // else made anew; where its tree gives no page, the tree is the largest
    // one that a node without a parent heads; only where no such tree is
    // left are the page objects taken in the order of their numbers. Page
    // objects that no tree reaches (deleted ones) are never added to a
    // tree. Throws MupdfError (out of memory).
    FoundPages findPages (fz_context* ctx, pdf_document* document);
} // namespace pdf_recovery
