#pragma once

#include <mupdf/fitz.h>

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

    bool isOutOfMemory() const { return errorCode == FZ_ERROR_MEMORY; }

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

// Where a context's warnings and errors go: printed or not, and counted,
// since MuPDF reports much of the damage it works around only this way.
class LibraryMessages
{
public:
    struct Tally
    {
        int messages = 0;
        int dataLosses = 0; // messages saying part of the file could not be read
    };

    explicit LibraryMessages (bool printThem)
        : print (printThem)
    {
    }

    LibraryMessages (const LibraryMessages&) = delete;
    LibraryMessages& operator= (const LibraryMessages&) = delete;

    void attachTo (fz_context* ctx);

    // Messages so far from the context this is attached to.
    Tally tally() const { return counts; }

    // Whether the messages since `before` show that a page was not read
    // whole: data lost (a stream that breaks off, a font that cannot be
    // loaded), or, in a file MuPDF had to repair, any problem at all, since
    // it then reads missing objects as empty.
    bool showDamageSince (Tally before, bool repairedFile) const;

private:
    static void onMessage (void* user, const char* message);

    bool print;
    Tally counts; // only the context's own thread writes it
};

// The base MuPDF context: locks that let threads share its resource store,
// and where the library's messages go.
class MupdfContext
{
public:
    explicit MupdfContext (bool showLibraryMessages);
    ~MupdfContext();

    MupdfContext (const MupdfContext&) = delete;
    MupdfContext& operator= (const MupdfContext&) = delete;

    fz_context* get() const { return context; }

    const LibraryMessages& messages() const { return baseMessages; }

    bool showsLibraryMessages() const { return showMessages; }

private:
    bool showMessages;
    LibraryMessages baseMessages;
    fz_context* context = nullptr;
};

// A context for another thread, sharing the base context's store and
// caches, with its own error handling and messages.
class ThreadContext
{
public:
    explicit ThreadContext (const MupdfContext& base);
    ~ThreadContext();

    ThreadContext (const ThreadContext&) = delete;
    ThreadContext& operator= (const ThreadContext&) = delete;

    fz_context* get() const { return context; }

    const LibraryMessages& messages() const { return threadMessages; }

private:
    LibraryMessages threadMessages;
    fz_context* context;
};
