#pragma once

#include <cstdint>

// How many workers a conversion runs. Each holds the buffers of the page it
// draws, so memory, not only the cores, bounds their number: an A0 page at
// 150 dpi takes about 100 MB in RGB.
struct WorkerLimits
{
    unsigned cores;
    unsigned pages;
    std::uint64_t bytesPerWorker;
    std::uint64_t memoryBudget;
};

constexpr unsigned maxWorkers = 32;

// One per core, no more than there are pages, than maxWorkers, or than the
// budget holds; always at least one (the main thread works too).
unsigned workerCount (const WorkerLimits& limits);

// What one worker holds while it draws a page of that size (in points) at
// that resolution: the drawn pixels, the encoder's rows and its compressed
// stream, each up to the page's size. At most the largest count (for a page
// of absurd size), 0 where the size is no number.
std::uint64_t bytesPerWorker (double widthPoints, double heightPoints, double dpi, int components);
