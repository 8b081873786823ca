#include "mupdf_versions.h"

#include <cstdlib>

#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR < 24

const fz_alloc_context* mupdf_versions::allocator()
{
    return nullptr;
}

bool mupdf_versions::caughtOutOfMemory (fz_context* ctx)
{
    return fz_caught (ctx) == FZ_ERROR_MEMORY;
}

#else

// From 1.24 on, MuPDF throws FZ_ERROR_SYSTEM both when memory runs out and when a system call
// fails (a PDF that cannot be opened), and it throws for memory right after its last try to
// allocate has failed: this allocator notes, for each thread, whether its last one did.
namespace
{
    thread_local bool lastAllocationFailed = false;

    void* allocate (void*, size_t size)
    {
        void* memory = std::malloc (size);
        lastAllocationFailed = memory == nullptr;
        return memory;
    }

    void* reallocate (void*, void* old, size_t size)
    {
        void* memory = std::realloc (old, size);
        lastAllocationFailed = memory == nullptr && size > 0;
        return memory;
    }

    void release (void*, void* memory)
    {
        std::free (memory);
    }

    fz_alloc_context notingAllocator = { nullptr, allocate, reallocate, release };
} // namespace

const fz_alloc_context* mupdf_versions::allocator()
{
    return &notingAllocator;
}

bool mupdf_versions::caughtOutOfMemory (fz_context* ctx)
{
    return fz_caught (ctx) == FZ_ERROR_SYSTEM && lastAllocationFailed;
}

#endif
