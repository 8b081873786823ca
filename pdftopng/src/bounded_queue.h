#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// A first-in first-out queue between threads that holds at most `capacity`
// items, so a fast producer waits instead of filling memory.
template <typename T>
class BoundedQueue
{
public:
    explicit BoundedQueue (size_t capacity)
        : capacity (capacity)
    {
    }

    // Waits for room; returns false (dropping the item) once closed.
    bool push (T item)
    {
        std::unique_lock<std::mutex> lock (mutex);
        notFull.wait (lock, [this] { return closed || items.size() < capacity; });
        if (closed)
            return false;
        items.push_back (std::move (item));
        notEmpty.notify_one();
        return true;
    }

    // Waits for an item; returns nothing once closed and empty.
    std::optional<T> pop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        notEmpty.wait (lock, [this] { return closed || !items.empty(); });
        if (items.empty())
            return std::nullopt;
        T item = std::move (items.front());
        items.pop_front();
        notFull.notify_one();
        return item;
    }

    // No more items will come: wakes every waiting thread.
    void close()
    {
        std::lock_guard<std::mutex> lock (mutex);
        closed = true;
        notFull.notify_all();
        notEmpty.notify_all();
    }

private:
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable notFull;
    std::condition_variable notEmpty;
    std::deque<T> items;
    bool closed = false;
};
