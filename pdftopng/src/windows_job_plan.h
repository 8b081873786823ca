#pragma once

#include <cstdint>

// What the Windows converter asks of the job object it puts itself in: one
// process (it starts none), ended when the job's last handle closes, none of
// the desktop's shared state, and memory held to its budget with room for
// what the budget does not count (code, stacks, the C library's own).
struct WindowsJobPlan
{
    unsigned activeProcesses = 1;
    bool killOnClose = true;
    bool dieOnUnhandledException = true;
    // 0: no limit (the budget is unknown).
    std::uint64_t processMemoryBytes = 0;
    bool noClipboard = true;
    bool noGlobalAtoms = true;
    bool noOtherDesktops = true;
    bool noOtherWindowsHandles = true;
    bool noSystemSettings = true;
    bool noDisplaySettings = true;
    bool noExitingWindows = true;
};

// The plan for a converter whose memory budget (platform::memoryBudget) is
// `budgetBytes`.
WindowsJobPlan windowsJobPlan (std::uint64_t budgetBytes);

// What the process memory limit adds to the budget.
constexpr std::uint64_t windowsJobHeadroomBytes = 256ull << 20;
