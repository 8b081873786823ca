/*
 * Ties the release of MuPDF objects to scope, with the drop function fixed in the type, so a
 * handle stores just two pointers.
 */
#pragma once

#include <mupdf/fitz.h>

#include <memory>

// unique_ptr for MuPDF objects, dropped through the context that made them.
template <typename T, void (*drop) (fz_context*, T*)>
struct MupdfDropper
{
    // Not owned: it must outlive the handle, which needs it to drop.
    fz_context* context;

    void operator() (T* object) const { drop (context, object); }
};

template <typename T, void (*drop) (fz_context*, T*)>
using MupdfHandle = std::unique_ptr<T, MupdfDropper<T, drop>>;

using DocumentHandle = MupdfHandle<fz_document, fz_drop_document>;
using PageHandle = MupdfHandle<fz_page, fz_drop_page>;
using DisplayListHandle = MupdfHandle<fz_display_list, fz_drop_display_list>;
using DeviceHandle = MupdfHandle<fz_device, fz_drop_device>;
using PixmapHandle = MupdfHandle<fz_pixmap, fz_drop_pixmap>;
