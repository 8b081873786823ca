#include "mupdf_context.h"

#include "exit_status.h"

#include <cstdio>

namespace
{
    // Fonts, images and parsed objects are cached in the store; a modest
    // limit keeps memory bounded on long documents without slowing pages.
    constexpr size_t storeLimitBytes = 64u << 20;

    void printLibraryMessage (void*, const char* message)
    {
        std::fprintf (stderr, "pdftopng: mupdf: %s\n", message);
    }

    void ignoreLibraryMessage (void*, const char*)
    {
    }
}

MupdfContext::MupdfContext (bool showLibraryMessages)
    : showMessages (showLibraryMessages)
{
    locks.user = this;
    locks.lock = &MupdfContext::lock;
    locks.unlock = &MupdfContext::unlock;
    context = fz_new_context (nullptr, &locks, storeLimitBytes);
    if (context == nullptr)
        throw ConversionError (ExitStatus::OtherError, "cannot start the PDF library (out of memory)");
    routeMessages (context);
}

MupdfContext::~MupdfContext()
{
    fz_drop_context (context);
}

fz_context* MupdfContext::cloneForThread() const
{
    fz_context* clone = fz_clone_context (context);
    if (clone == nullptr)
        throw ConversionError (ExitStatus::OtherError, "cannot start a rendering thread (out of memory)");
    routeMessages (clone);
    return clone;
}

void MupdfContext::routeMessages (fz_context* ctx) const
{
    fz_warning_cb* callback = showMessages ? printLibraryMessage : ignoreLibraryMessage;
    fz_set_warning_callback (ctx, callback, nullptr);
    fz_set_error_callback (ctx, callback, nullptr);
}

void MupdfContext::lock (void* user, int lockNumber)
{
    static_cast<MupdfContext*> (user)->mutexes[static_cast<size_t> (lockNumber)].lock();
}

void MupdfContext::unlock (void* user, int lockNumber)
{
    static_cast<MupdfContext*> (user)->mutexes[static_cast<size_t> (lockNumber)].unlock();
}
