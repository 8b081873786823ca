// The limit that MuPDF's allocations and the page buffers are held to: what is
// granted and refused, and the total it keeps, alone and from several threads.
#include "../src/mupdf_allocator.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    // Each value stands for one method of CountingAllocator, chosen by the switch in runCase.
    enum class Call
    {
        Allocate,
        Reallocate,
        Release,
    };

    // runCase works this out from the call and the pointer returned, then compares it with the
    // step's.
    enum class Result
    {
        Granted,
        Refused,
        Released, // no block left: released, or realloc to 0 bytes
    };

    // Adding even one byte of bookkeeping to this size would overflow, which the cases with huge
    // sizes rely on.
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

    // One call on a block slot (empty slots hold nullptr), what it must give,
    // and the bytes asked for by the blocks held after it: the total in use is
    // what the system's allocator gave those blocks, at least as much.
    struct Step
    {
        Call call;
        // 0 or 1: runCase keeps two slots.
        int slot;
        // Not used by Release.
        std::size_t bytes;
        Result result;
        // A lower bound: runCase accepts more, as allocators round sizes differently, and checks
        // the exact total against blockSize instead.
        std::uint64_t totalAfter;
    };

    struct Case
    {
        const char* name;
        std::uint64_t limit;
        // Run in order on one allocator, so each step starts from what the earlier ones hold. In
        // "growth past the limit keeps the block", 24 and 40 make 64. Growing to 56 would need 64
        // + 56 = 120 at once and is refused; growing to 40 needs exactly 104 and is granted, and
        // once the old 24 are gone 80 remain.
        std::vector<Step> steps;
    };

    using C = Call;
    using R = Result;

    // Sizes of 16 k + 8 bytes are what glibc's malloc gives as they are asked;
    // others it rounds up, and the rounding counts too.
    const Case cases[] = {
        { "under the limit", 104, { { C::Allocate, 0, 40, R::Granted, 40 }, { C::Allocate, 1, 56, R::Granted, 96 } } },
        { "exactly at the limit", 104, { { C::Allocate, 0, 104, R::Granted, 104 }, { C::Allocate, 1, 1, R::Refused, 104 } } },
        { "past the limit", 104, { { C::Allocate, 0, 105, R::Refused, 0 } } },
        { "past the limit with blocks held, then what fits",
          104,
          { { C::Allocate, 0, 56, R::Granted, 56 },
            { C::Allocate, 1, 56, R::Refused, 56 },
            { C::Allocate, 1, 40, R::Granted, 96 } } },
        { "a request that fits, rounded up past the limit",
          104,
          { { C::Allocate, 0, 56, R::Granted, 56 }, { C::Allocate, 1, 48, R::Refused, 56 } } },
        { "release gives the bytes back",
          104,
          { { C::Allocate, 0, 72, R::Granted, 72 },
            { C::Release, 0, 0, R::Released, 0 },
            { C::Allocate, 1, 104, R::Granted, 104 } } },
        { "release of nothing", 104, { { C::Allocate, 0, 24, R::Granted, 24 }, { C::Release, 1, 0, R::Released, 24 } } },
        { "growth within the limit", 104,
          { { C::Allocate, 0, 24, R::Granted, 24 }, { C::Reallocate, 0, 72, R::Granted, 72 } } },
        // A block grows into a new one: both are held while it is copied.
        { "growth needs room for the old and the new block", 104,
          { { C::Allocate, 0, 40, R::Granted, 40 }, { C::Reallocate, 0, 72, R::Refused, 40 } } },
        { "growth past the limit keeps the block",
          104,
          { { C::Allocate, 0, 24, R::Granted, 24 },
            { C::Allocate, 1, 40, R::Granted, 64 },
            { C::Reallocate, 0, 56, R::Refused, 64 },
            { C::Reallocate, 0, 40, R::Granted, 80 },
            { C::Release, 0, 0, R::Released, 40 } } },
        { "shrinking gives the difference back",
          104,
          { { C::Allocate, 0, 88, R::Granted, 88 },
            { C::Reallocate, 0, 8, R::Granted, 8 },
            { C::Allocate, 1, 72, R::Granted, 80 } } },
        { "shrinking a block at the limit", 104,
          { { C::Allocate, 0, 104, R::Granted, 104 }, { C::Reallocate, 0, 88, R::Granted, 88 } } },
        { "reallocating nothing allocates",
          104,
          { { C::Reallocate, 0, 105, R::Refused, 0 }, { C::Reallocate, 0, 56, R::Granted, 56 } } },
        { "reallocating to 0 bytes releases", 104,
          { { C::Allocate, 0, 56, R::Granted, 56 }, { C::Reallocate, 0, 0, R::Released, 0 } } },
        { "0 bytes is a block of its own", 104, { { C::Allocate, 0, 0, R::Granted, 0 }, { C::Release, 0, 0, R::Released, 0 } } },
        { "sizes no allocator can give, under no limit",
          std::numeric_limits<std::uint64_t>::max(),
          { { C::Allocate, 0, most, R::Refused, 0 },
            { C::Allocate, 0, 8, R::Granted, 8 },
            { C::Reallocate, 0, most - 8, R::Refused, 8 } } },
        // More than the system has: granted here, refused by malloc, given back.
        { "sizes that the system refuses, under no limit",
          std::numeric_limits<std::uint64_t>::max(),
          { { C::Allocate, 0, most / 2, R::Refused, 0 },
            { C::Allocate, 0, 8, R::Granted, 8 },
            { C::Reallocate, 0, most / 2, R::Refused, 8 } } },
    };

    bool aligned (const void* block)
    {
        // malloc's blocks suit any ordinary type, so the address must be a multiple of the
        // strictest such alignment.
        return reinterpret_cast<std::uintptr_t> (block) % alignof (std::max_align_t) == 0;
    }

    // Runs a case's steps; each granted block is filled with its slot's
    // number, which a growth or shrinking must keep.
    int runCase (const Case& c)
    {
        // A fresh allocator for each case, so no total carries over.
        CountingAllocator allocator (c.limit);
        void* slots[2] = { nullptr, nullptr };
        std::size_t sizes[2] = { 0, 0 };
        int failures = 0;
        // Counts and prints but does not stop the case, so one wrong step may be reported several
        // times.
        const auto fail = [&] (std::size_t step, const char* what)
        {
            std::printf ("%s, step %zu: %s\n", c.name, step + 1, what);
            ++failures;
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
            // A reference, so that assigning to block below changes the slot. Until then it keeps
            // the old pointer, which is still the valid one if the call is refused.
            void*& block = slots[step.slot];
            void* given = nullptr;
            switch (step.call)
            {
                case Call::Allocate:
                    given = allocator.allocate (step.bytes);
                    break;
                case Call::Reallocate:
                    given = allocator.reallocate (block, step.bytes);
                    break;
                case Call::Release:
                    allocator.release (block);
                    break;
            }
            // Releasing and reallocating to 0 bytes ask for no memory, so the null pointer that
            // follows is not a refusal.
            const bool asked = step.call != Call::Release && ! (step.call == Call::Reallocate && step.bytes == 0);
            const Result result = ! asked ? Result::Released : given != nullptr ? Result::Granted : Result::Refused;
            if (result != step.result)
                fail (i, "granted, refused or released other than expected");
            // Checked in both directions: a refusal must set the note, and a later granted call
            // must clear it. Read before this thread makes another request.
            if (asked && converter_memory::lastAllocationFailed() != (result == Result::Refused))
                fail (i, "this thread's note of a failed allocation is wrong");
            // The blocks as they stand after the call. After a granted reallocation the slot still
            // has the old pointer, which must no longer be measured, so the new one takes its
            // place here.
            void* held[2] = { slots[0], slots[1] };
            if (result != Result::Refused)
                held[step.slot] = given;
            std::uint64_t taken = 0;
            for (void* heldBlock : held)
                if (heldBlock != nullptr)
                    taken += CountingAllocator::blockSize (heldBlock);
            if (allocator.bytesInUse() < step.totalAfter)
                fail (i, ("total " + std::to_string (allocator.bytesInUse()) + ", less than asked").c_str());
            // Must match exactly: a total that misses the rounding, or still counts a block that
            // was moved, shows here.
            if (allocator.bytesInUse() != taken)
                fail (i, ("total " + std::to_string (allocator.bytesInUse()) + ", not what the blocks take").c_str());
            if (result == Result::Granted)
            {
                if (! aligned (given))
                    fail (i, "block not aligned as malloc aligns");
                // The bytes that must survive are the smaller of both sizes: 24 when growing from
                // 24 to 72, 8 when shrinking from 88 to 8. A new block has none to keep.
                const std::size_t kept = step.call == Call::Reallocate && block != nullptr ? std::min (sizes[step.slot], step.bytes) : 0;
                // The fill is the slot's number plus one, so it is never 0 and zeroed memory
                // cannot pass for kept bytes.
                for (std::size_t b = 0; b < kept; ++b)
                    if (static_cast<unsigned char*> (given)[b] != step.slot + 1)
                    {
                        fail (i, "the block's bytes were not kept");
                        break;
                    }
                // Done after the comparison, which it would otherwise spoil. It also writes to
                // each byte asked for.
                std::memset (given, step.slot + 1, step.bytes);
                block = given;
                sizes[step.slot] = step.bytes;
            }
            else if (result == Result::Released)
                block = nullptr;
        }
        // Slots may be empty here, so release has to accept a null pointer.
        for (void* block : slots)
            allocator.release (block);
        if (allocator.bytesInUse() != 0)
            fail (c.steps.size(), "bytes left in use after every block was released");
        return failures;
    }

    // Threads that allocate, grow and release at once, as MuPDF's workers and
    // their page buffers do: the total never passes the limit, and ends at 0.
    // Repeated many times, so that a lost update would show.
    int runThreads()
    {
        // Small enough that refusals are common: four blocks of 1500 bytes already make 6000, and
        // one thread growing 1500 to 3000 needs 4500 for a moment.
        constexpr std::uint64_t limit = 4096;
        constexpr int threadCount = 4;
        constexpr int rounds = 200000;
        CountingAllocator allocator (limit);
        // One counter for each thread, so counting needs no lock.
        std::vector<int> overLimit (threadCount, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back (
                [&, t]
                {
                    // Each thread starts its own fixed sequence of sizes; only the interleaving
                    // differs between runs. Unsigned overflow wraps, so the arithmetic is well
                    // defined.
                    unsigned seed = static_cast<unsigned> (t) * 2654435761u + 1;
                    for (int round = 0; round < rounds; ++round)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        // From 1 to 1500, never 0.
                        const std::size_t size = 1 + (seed >> 8) % 1500;
                        // May be refused and leave block null; the reallocation below then acts as
                        // a plain allocation.
                        void* block = allocator.allocate (size);
                        if (allocator.bytesInUse() > limit)
                            ++overLimit[static_cast<std::size_t> (t)];
                        // The new size is at least 2, so null can only mean a refusal. The old
                        // block is then still held and must be the one released.
                        void* grown = allocator.reallocate (block, size * 2);
                        if (grown != nullptr)
                            block = grown;
                        if (allocator.bytesInUse() > limit)
                            ++overLimit[static_cast<std::size_t> (t)];
                        allocator.release (block);
                    }
                });
        // The counters and the final total may be read only after all threads have ended.
        for (std::thread& thread : threads)
            thread.join();
        int failures = 0;
        for (int count : overLimit)
            if (count > 0)
            {
                std::printf ("threads: the total passed the limit %d times\n", count);
                ++failures;
            }
        // Each thread released what it held, so anything left means that an addition or
        // subtraction went missing.
        if (allocator.bytesInUse() != 0)
        {
            std::printf ("threads: %llu bytes left in use\n", static_cast<unsigned long long> (allocator.bytesInUse()));
            ++failures;
        }
        return failures;
    }
} // namespace

int main()
{
    int failedCases = 0;
    // Counts failed cases, not failures, however many steps of a case went wrong.
    for (const Case& c : cases)
        failedCases += runCase (c) > 0 ? 1 : 0;
    failedCases += runThreads() > 0 ? 1 : 0;
    // The run with threads counts as one more case, hence the "+ 1".
    std::printf ("%d of %zu cases failed\n", failedCases, std::size (cases) + 1);
    return failedCases == 0 ? 0 : 1;
}
