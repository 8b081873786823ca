#pragma once

#include <functional>
#include <memory>

/**
    Runs requests to the desktop shell one after another, in the order they were posted,
    on a thread of its own, so that a slow shell (a cold file manager, a network share
    that does not answer) never holds up the message thread. On Windows that thread is
    in a single-threaded COM apartment, as the shell's calls require, and it dispatches
    the messages of the windows made on it while it waits for the next request.

    Destroying the queue drops the requests not yet begun and returns at once: a request
    in hand finishes on the thread, which owns everything it uses, and its failure is
    no longer reported. The thread then ends by itself.
*/
class ShellRequestQueue final
{
public:
    ShellRequestQueue();
    ~ShellRequestQueue();

    /** Queues a request, which answers whether it succeeded; when it fails, onFailure is
        called on the message thread, provided the queue still exists then. */
    void post (std::function<bool()> request, std::function<void()> onFailure = {});

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    ShellRequestQueue (const ShellRequestQueue&) = delete;
    ShellRequestQueue& operator= (const ShellRequestQueue&) = delete;
};
