#include "confinement.h"

#include "platform.h"
#include "windows_job_plan.h"

#include <windows.h>

#include <cstdio>
#include <limits>

// Windows confines a process that has no broker by two means: a job object,
// which it puts itself in (no child processes, none of the desktop's shared
// state, its memory), and mitigation policies, which it can only tighten.
// File access is not narrowed: a converter of low integrity or in an
// AppContainer could not write into the user's folders.
//
// Each protection counts as in force only once the system reports it back
// (Wine accepts several of these calls and keeps nothing).

namespace
{
    std::string lastError()
    {
        return "error " + std::to_string (GetLastError());
    }

    DWORD uiRestrictions (const WindowsJobPlan& plan)
    {
        DWORD restrictions = 0;
        if (plan.noClipboard)
            restrictions |= JOB_OBJECT_UILIMIT_READCLIPBOARD | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
        if (plan.noGlobalAtoms)
            restrictions |= JOB_OBJECT_UILIMIT_GLOBALATOMS;
        if (plan.noOtherDesktops)
            restrictions |= JOB_OBJECT_UILIMIT_DESKTOP;
        if (plan.noOtherWindowsHandles)
            restrictions |= JOB_OBJECT_UILIMIT_HANDLES;
        if (plan.noSystemSettings)
            restrictions |= JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS;
        if (plan.noDisplaySettings)
            restrictions |= JOB_OBJECT_UILIMIT_DISPLAYSETTINGS;
        if (plan.noExitingWindows)
            restrictions |= JOB_OBJECT_UILIMIT_EXITWINDOWS;
        return restrictions;
    }

    DWORD jobLimitFlags (const WindowsJobPlan& plan)
    {
        DWORD flags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
        if (plan.killOnClose)
            flags |= JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (plan.dieOnUnhandledException)
            flags |= JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        if (plan.processMemoryBytes != 0)
            flags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        return flags;
    }

    // Puts the process in a job of its own, whose handle stays open for the
    // process's life (closing it ends the process).
    void enterJob (confinement::Protections& protections)
    {
        const WindowsJobPlan plan = windowsJobPlan (platform::memoryBudget());
        HANDLE job = CreateJobObjectW (nullptr, nullptr);
        if (job == nullptr)
        {
            protections.missing.push_back ("job object: " + lastError());
            return;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = jobLimitFlags (plan);
        limits.BasicLimitInformation.ActiveProcessLimit = plan.activeProcesses;
        limits.ProcessMemoryLimit = static_cast<SIZE_T> (
            std::min<std::uint64_t> (plan.processMemoryBytes, std::numeric_limits<SIZE_T>::max()));
        JOBOBJECT_BASIC_UI_RESTRICTIONS ui {};
        ui.UIRestrictionsClass = uiRestrictions (plan);
        if (! SetInformationJobObject (job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
            || ! SetInformationJobObject (job, JobObjectBasicUIRestrictions, &ui, sizeof ui)
            || ! AssignProcessToJobObject (job, GetCurrentProcess()))
        {
            protections.missing.push_back ("job object: " + lastError());
            CloseHandle (job);
            return;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limitsKept {};
        JOBOBJECT_BASIC_UI_RESTRICTIONS uiKept {};
        BOOL inJob = FALSE;
        const bool kept = QueryInformationJobObject (job, JobObjectExtendedLimitInformation, &limitsKept,
                                                     sizeof limitsKept, nullptr)
                          && QueryInformationJobObject (job, JobObjectBasicUIRestrictions, &uiKept, sizeof uiKept,
                                                        nullptr)
                          && IsProcessInJob (GetCurrentProcess(), job, &inJob) && inJob;
        const bool oneProcess = kept && limitsKept.BasicLimitInformation.ActiveProcessLimit == plan.activeProcesses
                                && (limitsKept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS);
        const bool memoryHeld = plan.processMemoryBytes == 0
                                || (kept && (limitsKept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
                                    && limitsKept.ProcessMemoryLimit == limits.ProcessMemoryLimit);
        const bool uiHeld = kept && (uiKept.UIRestrictionsClass & ui.UIRestrictionsClass) == ui.UIRestrictionsClass;
        (oneProcess ? protections.inForce : protections.missing)
            .push_back (oneProcess ? "job object: one process, no programs started"
                                   : "job object: the limit of one process is not kept here");
        (memoryHeld ? protections.inForce : protections.missing)
            .push_back (memoryHeld ? "job object: memory held to the budget"
                                   : "job object: the memory limit is not kept here");
        (uiHeld ? protections.inForce : protections.missing)
            .push_back (uiHeld ? "job object: no clipboard, global atoms, other desktops, other windows' handles "
                                 "or system settings"
                               : "job object: the desktop restrictions are not kept here");
    }

    // One mitigation policy, set and then read back.
    template <typename Policy>
    void mitigate (PROCESS_MITIGATION_POLICY which, Policy policy, const char* name,
                   confinement::Protections& protections)
    {
        Policy kept {};
        if (! SetProcessMitigationPolicy (which, &policy, sizeof policy))
            protections.missing.push_back (std::string (name) + ": " + lastError());
        else if (! GetProcessMitigationPolicy (GetCurrentProcess(), which, &kept, sizeof kept)
                 || (kept.Flags & policy.Flags) != policy.Flags)
            protections.missing.push_back (std::string (name) + ": not kept here");
        else
            protections.inForce.push_back (name);
    }

    void mitigateAll (confinement::Protections& protections)
    {
        // Libraries from the system's folder and the program's only, before the
        // image policy makes that the rule.
        SetDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);

        PROCESS_MITIGATION_DYNAMIC_CODE_POLICY dynamicCode {};
        dynamicCode.ProhibitDynamicCode = 1;
        mitigate (ProcessDynamicCodePolicy, dynamicCode, "no dynamic code", protections);

        PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensionPoints {};
        extensionPoints.DisableExtensionPoints = 1;
        mitigate (ProcessExtensionPointDisablePolicy, extensionPoints, "no extension points", protections);

        PROCESS_MITIGATION_IMAGE_LOAD_POLICY imageLoad {};
        imageLoad.NoRemoteImages = 1;
        imageLoad.NoLowMandatoryLabelImages = 1;
        imageLoad.PreferSystem32Images = 1;
        mitigate (ProcessImageLoadPolicy, imageLoad, "images only from the system and the program's folder",
                  protections);

        PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY handleCheck {};
        handleCheck.RaiseExceptionOnInvalidHandleReference = 1;
        handleCheck.HandleExceptionsPermanentlyEnabled = 1;
        mitigate (ProcessStrictHandleCheckPolicy, handleCheck, "strict handle checks", protections);

        // The converter is a console program that calls no window or graphics
        // function (it imports KERNEL32 and msvcrt only).
        PROCESS_MITIGATION_SYSTEM_CALL_DISABLE_POLICY win32k {};
        win32k.DisallowWin32kSystemCalls = 1;
        mitigate (ProcessSystemCallDisablePolicy, win32k, "no win32k calls", protections);
    }
} // namespace

namespace confinement
{
    Protections confine (const Allowed&)
    {
        Protections protections;
        enterJob (protections);
        mitigateAll (protections);
        protections.missing.push_back ("files: not narrowed on Windows (the converter writes into the user's folder)");
        return protections;
    }

} // namespace confinement
