#include "ShellRequestQueue.h"

#include <condition_variable>
#include <deque>
#include <juce_events/juce_events.h>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
#include <objbase.h>
#endif

struct ShellRequestQueue::Shared
{
    struct Request
    {
        std::function<bool()> run;
        std::function<void()> onFailure;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> pending;
    bool threadStarted = false;
    bool closed = false;

    static void serve (std::shared_ptr<Shared> shared)
    {
#if JUCE_WINDOWS
        const auto com = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
#endif
        for (;;)
        {
            Request request;
            {
                std::unique_lock<std::mutex> lock (shared->mutex);
                shared->wake.wait (lock, [&] { return shared->closed || ! shared->pending.empty(); });

                if (shared->closed)
                    break;

                request = std::move (shared->pending.front());
                shared->pending.pop_front();
            }

            if (request.run() || ! request.onFailure)
                continue;

            // Posted under the lock, so nothing is posted once the owner has closed the queue;
            // checked again on the message thread, where the owner may since have gone.
            const std::lock_guard<std::mutex> lock (shared->mutex);

            if (! shared->closed)
                juce::MessageManager::callAsync (
                    [weak = std::weak_ptr<Shared> (shared), onFailure = std::move (request.onFailure)]
                    {
                        if (const auto alive = weak.lock(); alive != nullptr && ! alive->isClosed())
                            onFailure();
                    });
        }
#if JUCE_WINDOWS
        if (SUCCEEDED (com))
            CoUninitialize();
#endif
    }

    bool isClosed()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return closed;
    }
};

ShellRequestQueue::ShellRequestQueue()
    : shared (std::make_shared<Shared>())
{
}

ShellRequestQueue::~ShellRequestQueue()
{
    std::deque<Shared::Request> dropped;
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->closed = true;
        dropped.swap (shared->pending);
    }
    shared->wake.notify_all();
}

void ShellRequestQueue::post (std::function<bool()> request, std::function<void()> onFailure)
{
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->pending.push_back ({ std::move (request), std::move (onFailure) });

        // The thread is started with the first request, so a queue that is never used costs nothing.
        if (! shared->threadStarted)
        {
            shared->threadStarted = true;
            std::thread (Shared::serve, shared).detach();
        }
    }
    shared->wake.notify_one();
}
