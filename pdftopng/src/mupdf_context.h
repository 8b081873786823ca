#pragma once

#include "mupdf_versions.h"

#include <mupdf/fitz.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

// Fonts, images and parsed objects are cached in MuPDF's store; a modest
// limit keeps memory bounded on long documents without slowing pages.
constexpr std::size_t mupdfStoreLimitBytes = 64u << 20;

// An error thrown by MuPDF, carried out of its setjmp-based error handling
// as a C++ exception.
class MupdfError : public std::runtime_error
{
public:
    MupdfError (const char* message, bool memoryRanOut)
        : std::runtime_error (message)
        , outOfMemory (memoryRanOut)
    {
    }

    bool isOutOfMemory() const { return outOfMemory; }

private:
    bool outOfMemory;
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
        // MuPDF's own words for it differ between its versions ("malloc (N bytes) failed").
        const bool outOfMemory = mupdf_versions::caughtOutOfMemory (ctx);
        throw MupdfError (outOfMemory ? "out of memory" : fz_caught_message (ctx), outOfMemory);
    }
}

// Where a context's warnings and errors go: printed or not, and kept for
// the page being read or drawn, since MuPDF reports much of the damage it
// works around only this way.
class LibraryMessages
{
public:
    explicit LibraryMessages (bool printThem)
        : print (printThem)
    {
    }

    LibraryMessages (const LibraryMessages&) = delete;
    LibraryMessages& operator= (const LibraryMessages&) = delete;

    void attachTo (fz_context* ctx);

    // Forgets what was said about the previous page.
    void startPage();

    // Notes a loss on the page that MuPDF passes over in silence, unless
    // one was noted already.
    void notePageLoss (const std::string& reason);

    // Calls `listener` on the context's thread as MuPDF tells of each loss,
    // before it goes on.
    void onPartLost (void (*listener)()) { lossListener = listener; }

    // Why the page since startPage() may not look as its file describes
    // it, or nothing: MuPDF counted errors in its content (errorCount, from
    // its cookies), gave up on a part of it (a font drawn in a stand-in, an
    // image, an object) or lost data (a stream that breaks off or fails its
    // checksum). What does not change the picture does not count: a rebuilt
    // cross-reference table, a font that is not embedded.
    std::optional<std::string> damageOnPage (int errorCount) const;

    // Whether MuPDF gave up on something for want of memory, even where it
    // went on without it (a font, an image): the pages are then not what the
    // file describes, and the conversion has run out of memory.
    bool ranOutOfMemory() const { return memoryRanOut; }

    // Whether MuPDF found the file's cross-reference sections naming each
    // other in a loop. It stops at the loop: the sections past it, and the
    // objects only they list, go unread.
    bool crossReferenceLoops() const { return crossReferenceLoop; }

private:
    static void onWarning (void* user, const char* message);
    static void onError (void* user, const char* message);
    void note (const char* message, bool partLost);

    bool print;
    // Only the context's own thread writes these.
    int pageMessages = 0;
    std::string firstPageMessage;
    std::string firstPageLoss;
    bool memoryRanOut = false;
    bool crossReferenceLoop = false;
    void (*lossListener)() = nullptr;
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

    LibraryMessages& messages() { return threadMessages; }

private:
    LibraryMessages threadMessages;
    fz_context* context;
};
