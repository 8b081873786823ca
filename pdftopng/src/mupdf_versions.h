#pragma once

// What differs between the MuPDF versions the converter is built with: 1.21 (Debian 12, and
// the Windows build) and 1.25 (Debian 13). The rest of the converter is the same for both.

#include <mupdf/pdf.h>

namespace mupdf_versions
{
    /** Whether the error MuPDF has just thrown on this thread means that memory ran out. */
    bool caughtOutOfMemory (fz_context* ctx);

    /** Reads the document's objects anew from its file, as MuPDF does itself when its
        cross-reference table is broken. Throws MuPDF's errors. */
    void repairCrossReference (fz_context* ctx, pdf_document* document);
} // namespace mupdf_versions
