#include "mupdf_versions.h"

#include "mupdf_allocator.h"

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
