#include "mupdf_allocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Each block starts with its size, in a header as large as malloc's
    // alignment, so the bytes after it keep that alignment.
    constexpr std::size_t headerBytes = alignof (std::max_align_t);
    static_assert (headerBytes >= sizeof (std::size_t));

    thread_local bool lastFailed = false;

    std::size_t sizeOf (void* block)
    {
        std::size_t size;
        std::memcpy (&size, static_cast<unsigned char*> (block) - headerBytes, sizeof size);
        return size;
    }

    void* start (void* block)
    {
        return static_cast<unsigned char*> (block) - headerBytes;
    }

    void* withSize (void* memory, std::size_t size)
    {
        std::memcpy (memory, &size, sizeof size);
        return static_cast<unsigned char*> (memory) + headerBytes;
    }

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

void* CountingAllocator::allocate (std::size_t size)
{
    void* memory = nullptr;
    if (size <= static_cast<std::size_t> (-1) - headerBytes && reserve (size))
    {
        memory = std::malloc (headerBytes + size);
        if (memory == nullptr)
            giveBack (size);
    }
    lastFailed = memory == nullptr;
    return memory == nullptr ? nullptr : withSize (memory, size);
}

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
    const std::size_t oldSize = sizeOf (block);
    const std::size_t growth = size > oldSize ? size - oldSize : 0;
    void* memory = nullptr;
    if (size <= static_cast<std::size_t> (-1) - headerBytes && reserve (growth))
    {
        memory = std::realloc (start (block), headerBytes + size);
        if (memory == nullptr)
            giveBack (growth);
        else if (size < oldSize)
            giveBack (oldSize - size);
    }
    lastFailed = memory == nullptr;
    return memory == nullptr ? nullptr : withSize (memory, size);
}

void CountingAllocator::release (void* block)
{
    if (block == nullptr)
        return;
    giveBack (sizeOf (block));
    std::free (start (block));
}

fz_alloc_context CountingAllocator::forMupdf()
{
    return { this, mupdfAllocate, mupdfReallocate, mupdfRelease };
}

bool converter_memory::lastAllocationFailed()
{
    return lastFailed;
}
