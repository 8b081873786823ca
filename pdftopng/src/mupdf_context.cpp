#include "mupdf_context.h"

#include "exit_status.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Fonts, images and parsed objects are cached in the store; a modest
    // limit keeps memory bounded on long documents without slowing pages.
    constexpr size_t storeLimitBytes = 64u << 20;

    // How MuPDF 1.21 words the warnings that mean part of the file was lost
    // (it goes on with what it could read). "ignoring zlib error" is not
    // among them: the data was read whole, only its checksum is wrong.
    constexpr const char* dataLossMarkers[] = {
        "read error; treating as end of file",
        "zlib error: ",
        "premature end of data",
        "FT_New_Memory_Face",
        "cannot load object",
        "object out of range",
    };

    bool reportsDataLoss (const char* message)
    {
        if (std::strncmp (message, "ignoring ", 9) == 0)
            return false;
        for (const char* marker : dataLossMarkers)
            if (std::strstr (message, marker) != nullptr)
                return true;
        return false;
    }
} // namespace

void LibraryMessages::attachTo (fz_context* ctx)
{
    fz_set_warning_callback (ctx, &LibraryMessages::onMessage, this);
    fz_set_error_callback (ctx, &LibraryMessages::onMessage, this);
}

void LibraryMessages::onMessage (void* user, const char* message)
{
    auto* self = static_cast<LibraryMessages*> (user);
    ++self->counts.messages;
    if (reportsDataLoss (message))
        ++self->counts.dataLosses;
    if (self->print)
        std::fprintf (stderr, "pdftopng: mupdf: %s\n", message);
}

bool LibraryMessages::showDamageSince (Tally before, bool repairedFile) const
{
    return counts.dataLosses > before.dataLosses || (repairedFile && counts.messages > before.messages);
}

MupdfContext::MupdfContext (bool showLibraryMessages)
    : showMessages (showLibraryMessages)
    , baseMessages (showLibraryMessages)
{
    // MuPDF takes its allocation lock around every malloc and free, from
    // every thread, for a few hundred nanoseconds at a time: a mutex that
    // spins a little before sleeping spares most of the system calls.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    for (pthread_mutex_t& mutex : mutexes)
        pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);

    locks.user = this;
    locks.lock = &MupdfContext::lock;
    locks.unlock = &MupdfContext::unlock;
    context = fz_new_context (nullptr, &locks, storeLimitBytes);
    if (context == nullptr)
        throw ConversionError (ExitStatus::OtherError, "cannot start the PDF library (out of memory)");
    baseMessages.attachTo (context);
}

MupdfContext::~MupdfContext()
{
    fz_drop_context (context);
    for (pthread_mutex_t& mutex : mutexes)
        pthread_mutex_destroy (&mutex);
}

void MupdfContext::lock (void* user, int lockNumber)
{
    pthread_mutex_lock (&static_cast<MupdfContext*> (user)->mutexes[static_cast<size_t> (lockNumber)]);
}

void MupdfContext::unlock (void* user, int lockNumber)
{
    pthread_mutex_unlock (&static_cast<MupdfContext*> (user)->mutexes[static_cast<size_t> (lockNumber)]);
}

ThreadContext::ThreadContext (const MupdfContext& base)
    : threadMessages (base.showsLibraryMessages())
    , context (fz_clone_context (base.get()))
{
    if (context == nullptr)
        throw ConversionError (ExitStatus::OtherError, "cannot start a rendering thread (out of memory)");
    threadMessages.attachTo (context);
}

ThreadContext::~ThreadContext()
{
    fz_drop_context (context);
}
