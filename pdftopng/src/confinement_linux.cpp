#include "confinement.h"

#include "landlock_rules.h"
#include "sanitizer_build.h"
#include "seccomp_filter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

// Landlock holds the threads this one starts later; the seccomp filter holds
// every thread. Both need no_new_privs, which also keeps a program the process
// could still start from gaining rights by its set-user-id bit.

namespace
{
#ifdef PDFTOPNG_SANITIZED
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif

    // The folder a sanitizer's log_path=FOLDER/PREFIX writes its reports into.
    void addReportFolder (const char* variable, std::vector<std::string>& folders)
    {
        const char* options = std::getenv (variable);
        if (options == nullptr)
            return;
        const char* path = std::strstr (options, "log_path=");
        if (path == nullptr)
            return;
        path += std::strlen ("log_path=");
        const std::string logPath (path, std::strcspn (path, ": "));
        const std::string::size_type slash = logPath.rfind ('/');
        if (slash != std::string::npos)
            folders.push_back (logPath.substr (0, slash));
    }

    // In the sanitized builds the runtime reports from inside the confined
    // process: into the folders of its report files, with what it reads of
    // the process in /proc/self.
    confinement::Allowed withSanitizerNeeds (confinement::Allowed allowed)
    {
        if (! sanitized)
            return allowed;
        addReportFolder ("ASAN_OPTIONS", allowed.writableFolders);
        addReportFolder ("UBSAN_OPTIONS", allowed.writableFolders);
        allowed.readableFolders.push_back ("/proc/self");
        return allowed;
    }
} // namespace

namespace confinement
{
    Protections confine (const Allowed& allowed)
    {
        Protections protections;
        if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        {
            protections.missing.push_back (std::string ("no new privileges: ") + std::strerror (errno));
            protections.missing.push_back ("Landlock and seccomp: they need no new privileges");
            return protections;
        }
        protections.inForce.push_back ("no new privileges");
        std::string failure;
        if (const int abi = landlock_rules::restrictCallingThread (withSanitizerNeeds (allowed), failure))
            protections.inForce.push_back (landlock_rules::coverage (abi));
        else
            protections.missing.push_back (failure);
        if (seccomp_filter::install (failure))
            protections.inForce.push_back (seccomp_filter::coverage());
        else
            protections.missing.push_back (failure);
        return protections;
    }

} // namespace confinement
