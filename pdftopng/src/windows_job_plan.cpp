#include "windows_job_plan.h"

#include <limits>

WindowsJobPlan windowsJobPlan (std::uint64_t budgetBytes)
{
    WindowsJobPlan plan;
    // A budget that leaves no room for the headroom is the "unknown" one:
    // the machine's memory could not be read.
    if (budgetBytes <= std::numeric_limits<std::uint64_t>::max() - windowsJobHeadroomBytes)
        plan.processMemoryBytes = budgetBytes + windowsJobHeadroomBytes;
    return plan;
}
