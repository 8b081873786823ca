#include "DetachedFolderCall.h"

#include <mutex>
#include <thread>

namespace
{
    /** The call on a thread of its own, which owns all it uses: given up, the thread
        finishes the call whenever the system lets it, and nobody looks at the answer.
        A thread blocked in a call to a share is ended with the process. */
    class ThreadCall final : public DetachedFolderCall::Native
    {
    public:
        ThreadCall (FolderCalls::Kind kind, const juce::File& target)
            : shared (std::make_shared<Shared>())
        {
            std::thread (
                [kind, target, answered = shared]
                {
                    auto answer = FolderCalls::call (kind, target);
                    const std::lock_guard<std::mutex> lock (answered->mutex);
                    answered->answer = std::move (answer);
                })
                .detach();
        }

        std::optional<FolderCalls::Answer> poll() override
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);
            return std::exchange (shared->answer, std::nullopt);
        }

    private:
        struct Shared
        {
            std::mutex mutex;
            std::optional<FolderCalls::Answer> answer;
        };

        std::shared_ptr<Shared> shared;
    };
} // namespace

std::unique_ptr<DetachedFolderCall::Native> DetachedFolderCall::Native::begin (FolderCalls::Kind kind,
                                                                               const juce::File& target)
{
    return std::make_unique<ThreadCall> (kind, target);
}
