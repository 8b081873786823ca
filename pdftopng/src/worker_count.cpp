#include "worker_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

unsigned workerCount (const WorkerLimits& limits)
{
    unsigned count = std::min ({ limits.cores, limits.pages, maxWorkers });
    if (limits.bytesPerWorker > 0)
        count = static_cast<unsigned> (std::min<std::uint64_t> (count, limits.memoryBudget / limits.bytesPerWorker));
    return std::max (count, 1u);
}

std::uint64_t bytesPerWorker (double widthPoints, double heightPoints, double dpi, int components)
{
    constexpr int pageSizedBuffers = 3;
    const double pixels = std::ceil (widthPoints * dpi / 72.0) * std::ceil (heightPoints * dpi / 72.0);
    const double bytes = pixels * components * pageSizedBuffers;
    // A page's boxes come from the file, which may make it 1e30 points wide
    // (more bytes than a count holds) or give no number at all.
    constexpr double mostBytes = static_cast<double> (std::numeric_limits<std::uint64_t>::max());
    if (! (bytes > 0))
        return 0;
    if (bytes >= mostBytes)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t> (pixels) * static_cast<std::uint64_t> (components * pageSizedBuffers);
}
