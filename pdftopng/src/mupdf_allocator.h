#pragma once

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Memory handed out up to a limit. MuPDF allocates through it (its context's
// allocator), and so do the workers' page buffers, so that no input makes the
// converter take more than the memory it plans on: a decompression bomb or a
// stack of page-sized transparency layers is refused instead. MuPDF answers a
// refusal by emptying its store and trying again, and throws its memory error
// only when that does not help.
// Thread-safe without a lock: MuPDF calls it from every worker.
class CountingAllocator
{
public:
    explicit CountingAllocator (std::uint64_t limitBytes)
        : limit (limitBytes)
    {
    }

    CountingAllocator (const CountingAllocator&) = delete;
    CountingAllocator& operator= (const CountingAllocator&) = delete;

    /** A block of `size` bytes, or nullptr when it would take the total past the limit. */
    void* allocate (std::size_t size);

    /** The block resized as realloc does (nullptr: a new block; 0 bytes: released), or
        nullptr, the block left as it was, when growing it would pass the limit. */
    void* reallocate (void* block, std::size_t size);

    /** Gives a block's bytes back; nullptr is ignored. */
    void release (void* block);

    std::uint64_t bytesInUse() const { return inUse.load (std::memory_order_relaxed); }

    /** The bytes a block of this allocator takes: its size as asked, rounded up as the
        system's allocator rounds it. */
    static std::size_t blockSize (void* block);

    /** The allocator for fz_new_context, drawing on this one. */
    fz_alloc_context forMupdf();

private:
    bool reserve (std::uint64_t bytes);
    void giveBack (std::uint64_t bytes) { inUse.fetch_sub (bytes, std::memory_order_relaxed); }

    const std::uint64_t limit;
    std::atomic<std::uint64_t> inUse { 0 };
};

namespace converter_memory
{
    /** The process's allocator, limited to the memory the converter plans on
        (platform::memoryBudget()). */
    CountingAllocator& allocator();

    /** Whether the last allocation or growth this thread asked of a CountingAllocator
        failed (it was refused, or the system had no memory). */
    bool lastAllocationFailed();
} // namespace converter_memory

// A standard allocator on the process's CountingAllocator, for the buffers that
// hold a page's pixels: refused, it throws std::bad_alloc.
template <typename T>
struct BoundedAllocator
{
    using value_type = T;

    BoundedAllocator() = default;
    template <typename U>
    BoundedAllocator (const BoundedAllocator<U>&)
    {
    }

    T* allocate (std::size_t count)
    {
        if (count > static_cast<std::size_t> (-1) / sizeof (T))
            throw std::bad_alloc();
        void* block = converter_memory::allocator().allocate (count * sizeof (T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*> (block);
    }

    void deallocate (T* block, std::size_t) { converter_memory::allocator().release (block); }

    template <typename U>
    bool operator== (const BoundedAllocator<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!= (const BoundedAllocator<U>&) const
    {
        return false;
    }
};

// Bytes as many as a page has pixels, counted with MuPDF's.
using BoundedBytes = std::vector<unsigned char, BoundedAllocator<unsigned char>>;
