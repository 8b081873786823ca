#pragma once

#include "mupdf_handles.h"

#include <mupdf/pdf.h>

#include <vector>

using ObjectHandle = MupdfHandle<pdf_obj, pdf_drop_obj>;

// The pages that a page tree reaches, in its order, read without trusting
// its counts: each node is entered once, so a tree that loops or lists
// itself ends, and a count far above what the tree holds adds no page.
struct PageTreePages
{
    struct Entry
    {
        // The kid as the tree lists it (a reference, mostly); none for a
        // page of a lost part of the tree.
        ObjectHandle object;
        // One of the pages of a node that is lost: its parent's count tells
        // how many there were, so the pages after them keep their numbers.
        bool ofLostNode = false;
    };

    std::vector<Entry> entries;
    // Every node counts exactly the pages found below it, nothing is lost
    // or listed twice, and no page is deeper than MuPDF's lookup walks
    // safely: MuPDF's own lookup, led by the counts, finds these same pages.
    bool countsHold = true;
};

// Reads the tree below `root`. A root that is no page tree node gives no
// entries. Throws MuPDF's error (as MupdfError) only when out of memory;
// what cannot be read counts as lost.
PageTreePages readPageTree (fz_context* ctx, pdf_document* document, pdf_obj* root);

// Whether `object` is a page tree node as MuPDF's lookup takes one: typed
// /Pages, or untyped with kids and no media box.
bool isPageTreeNode (fz_context* ctx, pdf_obj* object);
