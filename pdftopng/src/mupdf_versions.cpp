#include "mupdf_versions.h"

#include "mupdf_allocator.h"

#include <algorithm>

namespace
{
    // After rebuilding the table, MuPDF reads the objects of object streams and mends the
    // trailer, with functions that its headers declare in some versions only: each is
    // called where it is declared (found when the template is used), and skipped where not.
    template <typename Document>
    auto repairObjectStreams (fz_context* ctx, Document* document, int)
        -> decltype (pdf_repair_obj_stms (ctx, document))
    {
        pdf_repair_obj_stms (ctx, document);
    }

    template <typename Document>
    void repairObjectStreams (fz_context*, Document*, long)
    {
    }

    template <typename Document>
    auto repairTrailer (fz_context* ctx, Document* document, int) -> decltype (pdf_repair_trailer (ctx, document))
    {
        pdf_repair_trailer (ctx, document);
    }

    template <typename Document>
    void repairTrailer (fz_context*, Document*, long)
    {
    }
} // namespace

void mupdf_versions::repairCrossReference (fz_context* ctx, pdf_document* document)
{
    // Which section holds each object: after the repair, the one section it makes.
    const auto oneSection = [&] { std::fill (document->xref_index, document->xref_index + document->max_xref_len, 0); };
    oneSection();
    pdf_repair_xref (ctx, document);
    oneSection();
    repairObjectStreams (ctx, document, 0);
    repairTrailer (ctx, document, 0);
}

#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR < 24

bool mupdf_versions::caughtOutOfMemory (fz_context* ctx)
{
    return fz_caught (ctx) == FZ_ERROR_MEMORY;
}

#else

// From 1.24 on, MuPDF throws FZ_ERROR_SYSTEM both when memory runs out and when a system call
// fails (a PDF that cannot be opened), and it throws for memory right after its last try to
// allocate has failed, which its allocator (mupdf_allocator.h) notes for each thread.
bool mupdf_versions::caughtOutOfMemory (fz_context* ctx)
{
    return fz_caught (ctx) == FZ_ERROR_SYSTEM && converter_memory::lastAllocationFailed();
}

#endif
