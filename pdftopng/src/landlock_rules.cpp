/*
 * Builds a Landlock ruleset that denies every file right it handles, opens the allowed folders in
 * it, and then binds the calling thread to it. The kernel's ABI number drives each choice: which
 * rights are handled, how many bytes of the attributes are passed and what the coverage text says.
 * The order is fixed: the ruleset is created, gets its rules and is enforced last, so a return
 * before that leaves the thread as it was.
 */
#include "landlock_rules.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // The rights by the bits the kernel's ABI gives them: Debian 12's headers
    // know only those of ABI 2, and the kernel the program runs on may be newer.
    namespace fsAccess
    {
        constexpr std::uint64_t writeFile = 1ull << 1;
        constexpr std::uint64_t readFile = 1ull << 2;
        constexpr std::uint64_t readDir = 1ull << 3;
        constexpr std::uint64_t removeFile = 1ull << 5;
        constexpr std::uint64_t makeRegular = 1ull << 8;
        // Bits 0 to 12, 0x1fff.
        constexpr std::uint64_t allOfAbi1 = (1ull << 13) - 1;
        constexpr std::uint64_t refer = 1ull << 13;       // ABI 2: links and renames across folders
        constexpr std::uint64_t truncate = 1ull << 14;    // ABI 3
        constexpr std::uint64_t ioctlDevice = 1ull << 15; // ABI 5
    } // namespace fsAccess
    constexpr std::uint64_t tcpBindAndConnect = 3;       // ABI 4
    constexpr std::uint64_t scopeAbstractUnixAndSignal = 3; // ABI 6

    // landlock_ruleset_attr as it has grown; the kernel takes the part its ABI knows.
    struct RulesetAttributes
    {
        std::uint64_t handledAccessFs;
        std::uint64_t handledAccessNet;
        std::uint64_t scoped;
    };

    // The kernel refuses a larger structure whose extra bytes are not zero, so only the fields of
    // its ABI are passed: 8 bytes at ABI 3, 16 at ABI 4, 24 at ABI 6.
    std::size_t attributesSize (int abi)
    {
        if (abi >= 6)
            return sizeof (RulesetAttributes);
        return abi >= 4 ? 2 * sizeof (std::uint64_t) : sizeof (std::uint64_t);
    }

    // A right unknown to the kernel would make it refuse the whole ruleset, so bits join by ABI:
    // ABI 3 and 4 both give 0x7fff.
    std::uint64_t handledFileAccess (int abi)
    {
        std::uint64_t access = fsAccess::allOfAbi1;
        if (abi >= 2)
            access |= fsAccess::refer;
        if (abi >= 3)
            access |= fsAccess::truncate;
        if (abi >= 5)
            access |= fsAccess::ioctlDevice;
        return access;
    }

    // Owns a file descriptor and closes it once; a negative one, from a failed call, is held but
    // not closed.
    class Descriptor
    {
    public:
        explicit Descriptor (int descriptor)
            : fd (descriptor)
        {
        }
        ~Descriptor()
        {
            if (fd >= 0)
                close (fd);
        }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        int get() const { return fd; }

    private:
        int fd;
    };

    // Allows `access` beneath `folder`. A folder that cannot be opened gets no
    // rule, and so stays closed.
    bool allowBeneath (int ruleset, const std::string& folder, std::uint64_t access)
    {
        // O_PATH names the folder without needing permission to read it.
        const Descriptor opened (open (folder.empty() ? "." : folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY));
        if (opened.get() < 0)
            return false;
        landlock_path_beneath_attr rule {};
        rule.allowed_access = access;
        rule.parent_fd = opened.get();
        return syscall (SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    }
} // namespace

namespace landlock_rules
{
    int kernelAbi()
    {
        // With this flag the call returns the ABI number and creates no ruleset; an error gives
        // -1, which becomes 0.
        const long abi = syscall (SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return abi > 0 ? static_cast<int> (abi) : 0;
    }

    std::string coverage (int abi)
    {
        std::string text = "Landlock ABI " + std::to_string (abi) + ": files only in the output folder";
        if (abi >= 4)
            text += ", no TCP";
        if (abi >= 6)
            text += ", no abstract Unix sockets or signals outside the converter";
        return text;
    }

    int restrictCallingThread (const confinement::Allowed& allowed, std::string& failure)
    {
        const int abi = kernelAbi();
        if (abi == 0)
        {
            failure = "Landlock: not offered by this kernel";
            return 0;
        }
        RulesetAttributes attributes {};
        attributes.handledAccessFs = handledFileAccess (abi);
        if (abi >= 4)
            attributes.handledAccessNet = tcpBindAndConnect;
        if (abi >= 6)
            attributes.scoped = scopeAbstractUnixAndSignal;
        const Descriptor ruleset (
            static_cast<int> (syscall (SYS_landlock_create_ruleset, &attributes, attributesSize (abi), 0)));
        if (ruleset.get() < 0)
        {
            failure = std::string ("Landlock: ") + std::strerror (errno);
            return 0;
        }
        // Renaming a file within a folder takes both removeFile and makeRegular. Moves between
        // folders stay refused, as no rule grants refer.
        std::uint64_t write = fsAccess::writeFile | fsAccess::removeFile | fsAccess::makeRegular;
        // A rule may grant only rights its ruleset handles, so this test must match the one in
        // handledFileAccess().
        if (abi >= 3)
            write |= fsAccess::truncate;
        for (const std::string& folder : allowed.writableFolders)
            allowBeneath (ruleset.get(), folder, write);
        // Rights add up for a folder in both lists; one that is only writable cannot be read or
        // listed.
        for (const std::string& folder : allowed.readableFolders)
            allowBeneath (ruleset.get(), folder, fsAccess::readFile | fsAccess::readDir);
        // This cannot be undone, and it outlasts the ruleset's descriptor, closed on return.
        if (syscall (SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        {
            failure = std::string ("Landlock: ") + std::strerror (errno);
            return 0;
        }
        return abi;
    }
} // namespace landlock_rules
