#include "../../platform/ShellRequestQueue.h"
#include "DispatchUntil.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    /** Requests that note their number when they run. */
    struct RunLog
    {
        std::mutex mutex;
        std::vector<int> order;

        std::function<bool()> request (int number, bool succeeds = true)
        {
            return [this, number, succeeds]
            {
                const std::lock_guard<std::mutex> lock (mutex);
                order.push_back (number);
                return succeeds;
            };
        }

        std::vector<int> ran()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return order;
        }
    };
} // namespace

TEST (ShellRequestQueue, RequestsRunInOrderWithoutHoldingUpTheCaller)
{
    RunLog log;
    std::promise<void> shellAnswers;
    auto answer = shellAnswers.get_future().share();
    std::atomic<bool> ranOnTheMessageThread { false };

    ShellRequestQueue queue;

    // The first request hangs like a cold file manager until the test lets it go: posting
    // the others must not wait for it.
    queue.post (
        [&, answer]
        {
            ranOnTheMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            answer.wait();
            return log.request (1)();
        });
    queue.post (log.request (2));
    queue.post (log.request (3));

    EXPECT_TRUE (log.ran().empty());
    shellAnswers.set_value();

    EXPECT_TRUE (dispatchUntil ([&] { return log.ran().size() == 3; }));
    EXPECT_EQ (log.ran(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE (ranOnTheMessageThread);
}

TEST (ShellRequestQueue, FailuresAreReportedOnTheMessageThread)
{
    RunLog log;
    std::vector<int> reported;
    bool reportedOnTheMessageThread = true;

    ShellRequestQueue queue;

    for (const auto& [number, succeeds] : { std::pair (1, false), std::pair (2, true), std::pair (3, false) })
        queue.post (log.request (number, succeeds),
                    [&, number = number]
                    {
                        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                            reportedOnTheMessageThread = false;
                        reported.push_back (number);
                    });

    EXPECT_TRUE (dispatchUntil ([&] { return reported.size() == 2; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (reported, (std::vector<int> { 1, 3 }));
    EXPECT_TRUE (reportedOnTheMessageThread);
}

TEST (ShellRequestQueue, DestroyedQueueDropsWhatIsLeftAndReportsNothingMore)
{
    RunLog log;
    std::promise<void> shellAnswers;
    auto answer = shellAnswers.get_future().share();
    std::promise<void> inHand;
    auto requestData = std::make_shared<int> (0);
    std::weak_ptr<int> requestDataSeen = requestData;
    bool reported = false;

    {
        ShellRequestQueue queue;
        queue.post (
            [&inHand, answer, data = std::move (requestData)]
            {
                inHand.set_value();
                answer.wait();
                return false;
            },
            [&reported] { reported = true; });
        queue.post (log.request (2));

        inHand.get_future().wait();
        // Leaving the scope must not wait for the request in hand.
    }

    shellAnswers.set_value();

    // The thread ends by itself and lets go of what the request owned.
    EXPECT_TRUE (dispatchUntil ([&] { return requestDataSeen.expired(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (log.ran().empty()) << "a request posted after the one in hand ran after all";
    EXPECT_FALSE (reported) << "a failure was reported to an owner that had gone";
}

TEST (ShellRequestQueue, OwnerGoneAtAnyMomentIsNeverCalledBack)
{
    // The queue is destroyed at every point of a failing request's life: before it runs,
    // while it runs, between the report's posting and its delivery. Repeated, so that the
    // two threads meet in every order.
    struct Owner
    {
        std::atomic<bool> alive { true };
        std::atomic<int> calledAfterDeath { 0 };
    };

    // Every owner is kept until the end, so that a late call is counted, not a crash.
    std::vector<std::unique_ptr<Owner>> owners;
    std::atomic<int> requestsRun { 0 };

    for (int round = 0; round < 300; ++round)
    {
        auto* owner = owners.emplace_back (std::make_unique<Owner>()).get();
        auto queue = std::make_unique<ShellRequestQueue>();
        const auto before = requestsRun.load();

        for (int i = 0; i < 3; ++i)
            queue->post (
                [&requestsRun]
                {
                    ++requestsRun;
                    return false;
                },
                [owner]
                {
                    if (! owner->alive)
                        ++owner->calledAfterDeath;
                });

        if (round % 3 == 1)
            std::this_thread::yield();

        if (round % 3 == 2)
            dispatchUntil ([&] { return requestsRun.load() > before; });

        queue.reset();
        owner->alive = false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    for (const auto& owner : owners)
        EXPECT_EQ (owner->calledAfterDeath.load(), 0);

    EXPECT_GT (requestsRun.load(), 0) << "no request ever ran, so the rounds showed nothing";
}
