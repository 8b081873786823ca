// How many workers a conversion runs, for machines and pages of every size.
#include "../src/worker_count.h"

#include <cstdio>
#include <iterator>
#include <limits>

namespace
{
    // Powers of ten, not of two, so the quotients in the table below can be worked out by hand.
    constexpr std::uint64_t MB = 1000 * 1000;
    constexpr std::uint64_t GB = 1000 * MB;

    struct CountCase
    {
        const char* name;
        WorkerLimits limits;
        unsigned expected;
    };

    // The limits are, in order, cores, pages, bytes per worker and the memory budget; the smallest
    // count they allow wins, between 1 and 32. For the A0 pages 2 GB / 300 MB is 6.67, rounded
    // down to 6, well under 64 cores and 100 pages. A budget of 2 GB for a 3 GB page divides to 0
    // and is raised to 1.
    const CountCase countCases[] = {
        { "one per core", { 8, 100, 10 * MB, 8 * GB }, 8 },
        { "no more than the pages", { 8, 3, 10 * MB, 8 * GB }, 3 },
        { "no more than 32 on a big machine", { 128, 1000, 10 * MB, 512 * GB }, 32 },
        { "A0 pages on 64 cores with 2 GB to spare", { 64, 100, 300 * MB, 2 * GB }, 6 },
        { "a page larger than the budget still gets one", { 16, 10, 3 * GB, 2 * GB }, 1 },
        { "a system that names no cores", { 0, 10, 10 * MB, 8 * GB }, 1 },
        { "a budget exactly two pages", { 8, 10, 100 * MB, 200 * MB }, 2 },
    };

    struct SizeCase
    {
        const char* name;
        // Width and height are in points, 72 to an inch: 595.28 * 150 / 72 is 1240.17, rounded up
        // to 1241 pixels.
        double width, height, dpi;
        int components;
        // Three bytes for each component of each pixel. A size too large for the type is expected
        // as its maximum, and an empty or NaN one as 0.
        std::uint64_t expected;
    };

    // A4 at 150 dpi is 1241 x 1754 pixels; A0 is 4967 x 7022.
    const SizeCase sizeCases[] = {
        { "A4, gray", 595.28, 841.89, 150, 1, 1241ull * 1754 * 3 },
        { "A4, RGB", 595.28, 841.89, 150, 3, 1241ull * 1754 * 9 },
        { "A0, RGB", 2383.94, 3370.39, 150, 3, 4967ull * 7022 * 9 },
        { "A4, RGB, at 300 dpi", 595.28, 841.89, 300, 3, 2481ull * 3508 * 9 },
        // Boxes as a hostile file may give them.
        { "1e30 points square", 1e30, 1e30, 150, 3, std::numeric_limits<std::uint64_t>::max() },
        { "infinitely wide", std::numeric_limits<double>::infinity(), 100, 150, 3,
          std::numeric_limits<std::uint64_t>::max() },
        { "no number", std::numeric_limits<double>::quiet_NaN(), 100, 150, 3, 0 },
        { "empty", 0, 841.89, 150, 3, 0 },
    };
} // namespace

int main()
{
    int failures = 0;
    for (const CountCase& c : countCases)
    {
        const unsigned count = workerCount (c.limits);
        if (count != c.expected)
        {
            std::printf ("%s: %u workers, expected %u\n", c.name, count, c.expected);
            ++failures;
        }
    }
    for (const SizeCase& c : sizeCases)
    {
        const std::uint64_t bytes = bytesPerWorker (c.width, c.height, c.dpi, c.components);
        if (bytes != c.expected)
        {
            // The casts match %llu on platforms where the 64-bit type is unsigned long.
            std::printf ("%s: %llu bytes, expected %llu\n", c.name, static_cast<unsigned long long> (bytes),
                         static_cast<unsigned long long> (c.expected));
            ++failures;
        }
    }
    // Both tables share one failure count, so the total is 7 + 8 = 15 cases.
    std::printf ("%d of %zu cases failed\n", failures, std::size (countCases) + std::size (sizeCases));
    return failures == 0 ? 0 : 1;
}
