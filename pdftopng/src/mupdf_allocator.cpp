#include "mupdf_allocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
    thread_local bool lastFailed = false;

    void* mupdfAllocate (void* allocator, std::size_t size)
    {
        return static_cast<CountingAllocator*> (allocator)->allocate (size);
    }

    void* mupdfReallocate (void* allocator, void* block, std::size_t size)
    {
        return static_cast<CountingAllocator*> (allocator)->reallocate (block, size);
    }

    void mupdfRelease (void* allocator, void* block)
    {
        static_cast<CountingAllocator*> (allocator)->release (block);
    }
} // namespace

bool CountingAllocator::reserve (std::uint64_t bytes)
{
    std::uint64_t current = inUse.load (std::memory_order_relaxed);
    do
    {
        if (bytes > limit - current)
            return false;
    } while (! inUse.compare_exchange_weak (current, current + bytes, std::memory_order_relaxed));
    return true;
}

std::size_t CountingAllocator::blockSize (void* block)
{
#ifdef _WIN32
    return _msize (block);
#else
    return malloc_usable_size (block);
#endif
}

// What a block takes is counted as the system's allocator gave it, rounding
// included, and read back from that allocator, so that a block carries nothing
// of ours. The total never passes the limit: the request is held to it first,
// then the rounding (a few bytes a block, nothing on Windows).
void* CountingAllocator::allocate (std::size_t size)
{
    void* block = nullptr;
    if (reserve (size))
    {
        block = std::malloc (size);
        if (block == nullptr)
            giveBack (size);
        else if (const std::size_t rounding = blockSize (block) - size; rounding != 0 && ! reserve (rounding))
        {
            std::free (block);
            giveBack (size);
            block = nullptr;
        }
    }
    lastFailed = block == nullptr;
    return block;
}

// A block grows into a new one, held to the limit as any other, since what
// realloc would round it to is known only once it has grown; it shrinks in
// place.
void* CountingAllocator::reallocate (void* block, std::size_t size)
{
    if (block == nullptr)
        return allocate (size);
    if (size == 0)
    {
        release (block);
        lastFailed = false;
        return nullptr;
    }
    const std::size_t oldSize = blockSize (block);
    if (size > oldSize)
    {
        void* grown = allocate (size);
        if (grown != nullptr)
        {
            std::memcpy (grown, block, oldSize);
            release (block);
        }
        return grown;
    }
    void* shrunk = std::realloc (block, size);
    lastFailed = shrunk == nullptr;
    if (shrunk != nullptr)
    {
        const std::size_t newSize = blockSize (shrunk);
        if (newSize <= oldSize)
            giveBack (oldSize - newSize);
        else
            inUse.fetch_add (newSize - oldSize, std::memory_order_relaxed);
    }
    return shrunk;
}

void CountingAllocator::release (void* block)
{
    if (block == nullptr)
        return;
    giveBack (blockSize (block));
    std::free (block);
}

fz_alloc_context CountingAllocator::forMupdf()
{
    return { this, mupdfAllocate, mupdfReallocate, mupdfRelease };
}

bool converter_memory::lastAllocationFailed()
{
    return lastFailed;
}
