#include "page_boxes.h"

namespace
{
    // MuPDF's own rule: a page smaller than a point either way is no page.
    bool tooSmall (const fz_rect& box)
    {
        return ! (box.x1 - box.x0 >= 1 && box.y1 - box.y0 >= 1);
    }
} // namespace

PageBoxes readPageBoxes (fz_context* ctx, pdf_obj* page)
{
    PageBoxes boxes { pdf_to_rect (ctx, pdf_dict_get_inheritable (ctx, page, PDF_NAME (MediaBox))), false, false };
    if (tooSmall (boxes.mediaBox))
    {
        boxes.mediaBox = fz_make_rect (0, 0, 612, 792);
        boxes.mediaBoxMakesNoSense = true;
    }
    // A crop box of zero size is left out by MuPDF 1.21 and intersected by 1.25 (giving US
    // Letter): that one too gives way to the media box here, whichever version draws it.
    pdf_obj* cropBox = pdf_dict_get_inheritable (ctx, page, PDF_NAME (CropBox));
    boxes.cropBoxMissesMediaBox =
        pdf_is_array (ctx, cropBox) && tooSmall (fz_intersect_rect (boxes.mediaBox, pdf_to_rect (ctx, cropBox)));
    return boxes;
}

bool mendPageBoxes (fz_context* ctx, pdf_obj* page)
{
    const PageBoxes boxes = readPageBoxes (ctx, page);
    if (boxes.mediaBoxMakesNoSense)
        pdf_dict_put_rect (ctx, page, PDF_NAME (MediaBox), boxes.mediaBox);
    if (boxes.cropBoxMissesMediaBox)
        pdf_dict_put_rect (ctx, page, PDF_NAME (CropBox), boxes.mediaBox);
    return boxes.mediaBoxMakesNoSense;
}
