#include "ShellRequestQueue.h"

#include <condition_variable>
#include <deque>
#include <juce_events/juce_events.h>
#include <mutex>
#include <thread>

#if JUCE_WINDOWS
#include <windows.h>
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
#if JUCE_WINDOWS
    // Set with every request and at the end; it stays set until the thread has seen it.
    const HANDLE wakeEvent = CreateEventW (nullptr, FALSE, FALSE, nullptr);

    ~Shared() { CloseHandle (wakeEvent); }
#endif

    void wakeTheThread()
    {
#if JUCE_WINDOWS
        SetEvent (wakeEvent);
#else
        wake.notify_one();
#endif
    }

    /** Waits, with the lock held before and after, until there is a request or the
        queue is closed. */
    void waitForWork (std::unique_lock<std::mutex>& lock)
    {
#if JUCE_WINDOWS
        // The shell makes windows of its own on this thread (and COM one for the apartment),
        // which must go on answering between requests: other programs' broadcasts and the
        // end of the session wait for them. So the wait dispatches their messages.
        while (! closed && pending.empty())
        {
            lock.unlock();

            if (MsgWaitForMultipleObjectsEx (1, &wakeEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE)
                == WAIT_OBJECT_0 + 1)
            {
                MSG message;
                while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
                {
                    TranslateMessage (&message);
                    DispatchMessageW (&message);
                }
            }

            lock.lock();
        }
#else
        wake.wait (lock, [this] { return closed || ! pending.empty(); });
#endif
    }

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
                shared->waitForWork (lock);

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
    shared->wakeTheThread();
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
    shared->wakeTheThread();
}
