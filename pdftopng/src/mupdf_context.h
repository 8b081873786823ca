#pragma once

#include <mupdf/fitz.h>

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>

// An error thrown by MuPDF, carried out of its setjmp-based error handling
// as a C++ exception.
class MupdfError : public std::runtime_error
{
public:
    MupdfError (int code, const char* message)
        : std::runtime_error (message)
        , errorCode (code)
    {
    }

    bool isOutOfMemory() const
    {
        return errorCode == FZ_ERROR_MEMORY;
    }

private:
    int errorCode;
};

// Runs MuPDF calls and turns a MuPDF error into a MupdfError. MuPDF unwinds
// with longjmp, so the call must only hold trivially destructible locals.
template <typename Call>
void callMupdf (fz_context* ctx, Call&& call)
{
    fz_try (ctx)
    {
        call();
    }
    fz_catch (ctx)
    {
        throw MupdfError (fz_caught (ctx), fz_caught_message (ctx));
    }
}

// The base MuPDF context: the locks that let threads share its resource
// store, and where the library's messages go.
class MupdfContext
{
public:
    explicit MupdfContext (bool showLibraryMessages);
    ~MupdfContext();

    MupdfContext (const MupdfContext&) = delete;
    MupdfContext& operator= (const MupdfContext&) = delete;

    fz_context* get() const
    {
        return context;
    }

    // A context for another thread, sharing this one's store and caches.
    // The caller drops it with fz_drop_context.
    fz_context* cloneForThread() const;

private:
    static void lock (void* user, int lockNumber);
    static void unlock (void* user, int lockNumber);
    void routeMessages (fz_context* ctx) const;

    std::array<std::mutex, FZ_LOCK_MAX> mutexes;
    fz_locks_context locks;
    bool showMessages;
    fz_context* context = nullptr;
};

// Owns a context made by MupdfContext::cloneForThread.
class ThreadContext
{
public:
    explicit ThreadContext (const MupdfContext& base)
        : context (base.cloneForThread())
    {
    }

    ~ThreadContext()
    {
        fz_drop_context (context);
    }

    ThreadContext (const ThreadContext&) = delete;
    ThreadContext& operator= (const ThreadContext&) = delete;

    fz_context* get() const
    {
        return context;
    }

private:
    fz_context* context;
};
