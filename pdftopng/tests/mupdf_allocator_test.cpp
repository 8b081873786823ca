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
    enum class Call
    {
        Allocate,
        Reallocate,
        Release,
    };

    enum class Result
    {
        Granted,
        Refused,
        Released, // no block left: released, or realloc to 0 bytes
    };

    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

    // One call on a block slot (empty slots hold nullptr), what it must give,
    // and the total in use after it.
    struct Step
    {
        Call call;
        int slot;
        std::size_t bytes;
        Result result;
        std::uint64_t totalAfter;
    };

    struct Case
    {
        const char* name;
        std::uint64_t limit;
        std::vector<Step> steps;
    };

    using C = Call;
    using R = Result;

    const Case cases[] = {
        { "under the limit", 100, { { C::Allocate, 0, 40, R::Granted, 40 }, { C::Allocate, 1, 59, R::Granted, 99 } } },
        { "exactly at the limit", 100, { { C::Allocate, 0, 100, R::Granted, 100 }, { C::Allocate, 1, 1, R::Refused, 100 } } },
        { "past the limit", 100, { { C::Allocate, 0, 101, R::Refused, 0 } } },
        { "past the limit with blocks held, then what fits",
          100,
          { { C::Allocate, 0, 60, R::Granted, 60 },
            { C::Allocate, 1, 41, R::Refused, 60 },
            { C::Allocate, 1, 40, R::Granted, 100 } } },
        { "release gives the bytes back",
          100,
          { { C::Allocate, 0, 70, R::Granted, 70 },
            { C::Release, 0, 0, R::Released, 0 },
            { C::Allocate, 1, 100, R::Granted, 100 } } },
        { "release of nothing", 100, { { C::Allocate, 0, 10, R::Granted, 10 }, { C::Release, 1, 0, R::Released, 10 } } },
        { "growth within the limit",
          100,
          { { C::Allocate, 0, 30, R::Granted, 30 }, { C::Reallocate, 0, 100, R::Granted, 100 } } },
        { "growth past the limit keeps the block",
          100,
          { { C::Allocate, 0, 30, R::Granted, 30 },
            { C::Allocate, 1, 50, R::Granted, 80 },
            { C::Reallocate, 0, 51, R::Refused, 80 },
            { C::Reallocate, 0, 50, R::Granted, 100 },
            { C::Release, 0, 0, R::Released, 50 } } },
        { "shrinking gives the difference back",
          100,
          { { C::Allocate, 0, 90, R::Granted, 90 },
            { C::Reallocate, 0, 10, R::Granted, 10 },
            { C::Allocate, 1, 90, R::Granted, 100 } } },
        { "shrinking a block at the limit", 100,
          { { C::Allocate, 0, 100, R::Granted, 100 }, { C::Reallocate, 0, 99, R::Granted, 99 } } },
        { "reallocating nothing allocates",
          100,
          { { C::Reallocate, 0, 101, R::Refused, 0 }, { C::Reallocate, 0, 50, R::Granted, 50 } } },
        { "reallocating to 0 bytes releases", 100,
          { { C::Allocate, 0, 50, R::Granted, 50 }, { C::Reallocate, 0, 0, R::Released, 0 } } },
        { "0 bytes is a block of its own", 100, { { C::Allocate, 0, 0, R::Granted, 0 }, { C::Release, 0, 0, R::Released, 0 } } },
        { "sizes that leave no room for the header, under no limit",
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
        return reinterpret_cast<std::uintptr_t> (block) % alignof (std::max_align_t) == 0;
    }

    // Runs a case's steps; each granted block is filled with its slot's
    // number, which a growth or shrinking must keep.
    int runCase (const Case& c)
    {
        CountingAllocator allocator (c.limit);
        void* slots[2] = { nullptr, nullptr };
        std::size_t sizes[2] = { 0, 0 };
        int failures = 0;
        const auto fail = [&] (std::size_t step, const char* what)
        {
            std::printf ("%s, step %zu: %s\n", c.name, step + 1, what);
            ++failures;
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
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
            const bool asked = step.call != Call::Release && ! (step.call == Call::Reallocate && step.bytes == 0);
            const Result result = ! asked ? Result::Released : given != nullptr ? Result::Granted : Result::Refused;
            if (result != step.result)
                fail (i, "granted, refused or released other than expected");
            if (asked && converter_memory::lastAllocationFailed() != (result == Result::Refused))
                fail (i, "this thread's note of a failed allocation is wrong");
            if (allocator.bytesInUse() != step.totalAfter)
                fail (i, ("total " + std::to_string (allocator.bytesInUse())).c_str());
            if (result == Result::Granted)
            {
                if (! aligned (given))
                    fail (i, "block not aligned as malloc aligns");
                const std::size_t kept = step.call == Call::Reallocate && block != nullptr ? std::min (sizes[step.slot], step.bytes) : 0;
                for (std::size_t b = 0; b < kept; ++b)
                    if (static_cast<unsigned char*> (given)[b] != step.slot + 1)
                    {
                        fail (i, "the block's bytes were not kept");
                        break;
                    }
                std::memset (given, step.slot + 1, step.bytes);
                block = given;
                sizes[step.slot] = step.bytes;
            }
            else if (result == Result::Released)
                block = nullptr;
        }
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
        constexpr std::uint64_t limit = 4096;
        constexpr int threadCount = 4;
        constexpr int rounds = 200000;
        CountingAllocator allocator (limit);
        std::vector<int> overLimit (threadCount, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back (
                [&, t]
                {
                    unsigned seed = static_cast<unsigned> (t) * 2654435761u + 1;
                    for (int round = 0; round < rounds; ++round)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        const std::size_t size = 1 + (seed >> 8) % 1500;
                        void* block = allocator.allocate (size);
                        if (allocator.bytesInUse() > limit)
                            ++overLimit[static_cast<std::size_t> (t)];
                        void* grown = allocator.reallocate (block, size * 2);
                        if (grown != nullptr)
                            block = grown;
                        if (allocator.bytesInUse() > limit)
                            ++overLimit[static_cast<std::size_t> (t)];
                        allocator.release (block);
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        int failures = 0;
        for (int count : overLimit)
            if (count > 0)
            {
                std::printf ("threads: the total passed the limit %d times\n", count);
                ++failures;
            }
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
    for (const Case& c : cases)
        failedCases += runCase (c) > 0 ? 1 : 0;
    failedCases += runThreads() > 0 ? 1 : 0;
    std::printf ("%d of %zu cases failed\n", failedCases, std::size (cases) + 1);
    return failedCases == 0 ? 0 : 1;
}
