#include "DetachedFolderCall.h"
#include "FolderCallsInChild.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // The child's end of the answer pipe, once every other descriptor is closed.
    constexpr int answerDescriptor = 3;

    /** Writes the answer to a descriptor, in pieces from a buffer on the stack. */
    class DescriptorSink final : public FolderCallsInChild::Sink
    {
    public:
        explicit DescriptorSink (int descriptorToUse)
            : descriptor (descriptorToUse)
        {
        }

        void put (const char* bytes, std::size_t count) override
        {
            while (count > 0)
            {
                if (used == sizeof buffer)
                    flush();

                const auto piece = std::min (count, sizeof buffer - used);
                std::memcpy (buffer + used, bytes, piece);
                used += piece;
                bytes += piece;
                count -= piece;
            }
        }

        void flush()
        {
            for (std::size_t written = 0; written < used;)
            {
                const auto count = write (descriptor, buffer + written, used - written);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    _exit (1);
                written += (std::size_t)count;
            }
            used = 0;
        }

    private:
        int descriptor;
        char buffer[16384];
        std::size_t used = 0;
    };

    /** The call in a forked child: what a child of a process with threads may do, no more
        (no allocation, no locks, no handlers run at exit). Never returns. */
    [[noreturn]] void answerInChild (FolderCalls::Kind kind, char* path, int answerEnd)
    {
        // Keeps nothing of the program open (its X connection, other children's pipes): a
        // child stuck on a dead share may outlive the program by hours.
        if (answerEnd != answerDescriptor && dup2 (answerEnd, answerDescriptor) < 0)
            _exit (1);
        close_range (answerDescriptor + 1, ~0U, 0);

        DescriptorSink answer (answerDescriptor);
        FolderCallsInChild::call (kind, path, answer);
        answer.flush();
        _exit (0);
    }

    class ChildProcessCall final : public DetachedFolderCall::Native
    {
    public:
        ChildProcessCall (FolderCalls::Kind callKind, const juce::File& callTarget)
            : kind (callKind)
            , target (callTarget)
        {
            // Everything the child needs is made before it is forked.
            auto path = target.getFullPathName().toStdString();
            int ends[2];

            if (pipe2 (ends, O_CLOEXEC) != 0)
            {
                failure = std::strerror (errno);
                return;
            }

            // _Fork runs no fork handlers: the child has no use for them.
            pid = _Fork();

            if (pid == 0)
                answerInChild (kind, path.data(), ends[1]);

            close (ends[1]);

            if (pid < 0)
            {
                failure = std::strerror (errno);
                close (ends[0]);
                return;
            }

            answerEnd = ends[0];
            fcntl (answerEnd, F_SETFL, O_NONBLOCK);
        }

        ~ChildProcessCall() override
        {
            if (answerEnd >= 0)
                close (answerEnd);

            if (pid <= 0 || reaped)
                return;

            // Given up: it is killed, and reaped whenever the system lets it go (a process
            // waiting on a FUSE file system's answer goes only once it has come).
            ::kill (pid, SIGKILL);
            std::thread (
                [child = pid]
                {
                    while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
                    {
                    }
                })
                .detach();
        }

        std::optional<FolderCalls::Answer> poll() override
        {
            if (failure.isNotEmpty())
                return FolderCalls::Answer { false, failure, {} };

            if (! readToTheEnd)
                readWhatHasCome();

            if (! readToTheEnd)
                return std::nullopt;

            int status = 0;
            const auto result = waitpid (pid, &status, WNOHANG);

            if (result == 0 || (result < 0 && errno == EINTR))
                return std::nullopt; // closing its end, not yet gone

            reaped = true;

            if (result != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                return FolderCalls::Answer { false, "the call ended without an answer", {} };

            return FolderCallsInChild::read (kind, target, received);
        }

    private:
        void readWhatHasCome()
        {
            char buffer[16384];

            for (;;)
            {
                const auto count = read (answerEnd, buffer, sizeof buffer);

                if (count > 0)
                {
                    received.append (buffer, (std::size_t)count);
                }
                else if (count == 0)
                {
                    readToTheEnd = true;
                    return;
                }
                else if (errno != EINTR)
                {
                    readToTheEnd = errno != EAGAIN;
                    return;
                }
            }
        }

        const FolderCalls::Kind kind;
        const juce::File target;
        pid_t pid = -1;
        int answerEnd = -1;
        std::string received;
        juce::String failure;
        bool readToTheEnd = false, reaped = false;
    };
} // namespace

std::unique_ptr<DetachedFolderCall::Native> DetachedFolderCall::Native::begin (FolderCalls::Kind kind,
                                                                               const juce::File& target)
{
    return std::make_unique<ChildProcessCall> (kind, target);
}
