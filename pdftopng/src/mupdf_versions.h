#pragma once

// What differs between the MuPDF versions the converter is built with: 1.21 (Debian 12, and
// the Windows build) and 1.25 (Debian 13). The rest of the converter is the same for both.

#include <mupdf/fitz.h>

namespace mupdf_versions
{
    /** Whether the error MuPDF has just thrown on this thread means that memory ran out. */
    bool caughtOutOfMemory (fz_context* ctx);
} // namespace mupdf_versions
