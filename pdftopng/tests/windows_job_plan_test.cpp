// What the Windows converter asks of its job object, for budgets of every
// size: Wine accepts the job's limits and keeps none of them, so the rule is
// tested here as a table of cases.
#include "../src/windows_job_plan.h"

#include <cstdio>
#include <limits>

namespace
{
    constexpr std::uint64_t MiB = 1ull << 20;
    constexpr std::uint64_t GiB = 1ull << 30;
    constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();

    struct MemoryCase
    {
        const char* name;
        std::uint64_t budget;
        std::uint64_t expectedLimit; // 0: none
    };

    const MemoryCase memoryCases[] = {
        { "half of an 8 GB machine", 4 * GiB, 4 * GiB + 256 * MiB },
        { "half of a 2 GB machine", 1 * GiB, 1 * GiB + 256 * MiB },
        { "a budget of nothing still leaves the headroom", 0, 256 * MiB },
        { "a machine whose memory cannot be read", unknown, 0 },
        { "the largest budget the headroom fits on", unknown - 256 * MiB, unknown },
        { "one byte past it", unknown - 256 * MiB + 1, 0 },
    };
} // namespace

int main()
{
    int failedCases = 0;
    for (const MemoryCase& test : memoryCases)
    {
        bool passed = true;
        const auto check = [&] (bool holds, const char* name, const char* what)
        {
            if (! holds)
                std::printf ("FAILED: %s: %s\n", name, what);
            passed = passed && holds;
        };
        const WindowsJobPlan plan = windowsJobPlan (test.budget);
        check (plan.processMemoryBytes == test.expectedLimit, test.name, "process memory limit");
        // Whatever the budget, the rest of the plan is the same.
        check (plan.activeProcesses == 1, test.name, "one active process, so no child process");
        check (plan.killOnClose, test.name, "ended with the job's last handle");
        check (plan.dieOnUnhandledException, test.name, "no error dialog that waits");
        check (plan.noClipboard && plan.noGlobalAtoms && plan.noOtherDesktops && plan.noOtherWindowsHandles,
               test.name, "no clipboard, atoms, desktops or other windows' handles");
        check (plan.noSystemSettings && plan.noDisplaySettings && plan.noExitingWindows, test.name,
               "no system or display settings, no logging off");
        failedCases += passed ? 0 : 1;
    }
    const int cases = static_cast<int> (sizeof memoryCases / sizeof memoryCases[0]);
    std::printf ("%d passed, %d failed\n", cases - failedCases, failedCases);
    return failedCases == 0 ? 0 : 1;
}
