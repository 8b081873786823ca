#pragma once

#include <mupdf/pdf.h>

// Page boxes that make no sense, read as viewers read them. MuPDF draws a
// page whose crop box does not meet its media box, or whose media box is
// thinner than a point, as one point square, and one whose media box is
// missing or empty on US Letter without a word (1.25 a crop box of zero
// size too).
struct PageBoxes
{
    fz_rect mediaBox;           // US Letter where the file's makes no sense
    bool mediaBoxMakesNoSense;  // the page is not what its file describes
    bool cropBoxMissesMediaBox; // by a point or more, or of zero size: the page is its media box
};

// Reads them from the page object (and those it inherits from).
PageBoxes readPageBoxes (fz_context* ctx, pdf_obj* page);

// Mends the page object so that MuPDF bounds and draws it as viewers do:
// such a crop box gives way to the media box, and such a media box to US
// Letter. Returns whether the media box made no sense. Throws MuPDF's
// errors (it holds no C++ object).
bool mendPageBoxes (fz_context* ctx, pdf_obj* page);
