#include "mupdf_context.h"

#include "conversion_error.h"
#include "mupdf_allocator.h"
#include "platform.h"

#include <cstdio>
#include <cstring>

namespace
{
    // How MuPDF 1.21 words the warnings that mean part of a page was lost
    // (it goes on with what it could read). "ignoring zlib error: incorrect
    // data check" is among them: a failed checksum means the inflated bytes
    // are not those that were compressed, though none are missing.
    constexpr const char* dataLossMarkers[] = {
        "read error; treating as end of file",
        "zlib error: ",
        "premature end of data",
        "premature end of file in jpeg",
        "padding truncated image",
        "FT_New_Memory_Face",
        "cannot load object",
        "object out of range",
    };

    bool reportsDataLoss (const char* message)
    {
        for (const char* marker : dataLossMarkers)
            if (std::strstr (message, marker) != nullptr)
                return true;
        return false;
    }
} // namespace

void LibraryMessages::attachTo (fz_context* ctx)
{
    fz_set_warning_callback (ctx, &LibraryMessages::onWarning, this);
    fz_set_error_callback (ctx, &LibraryMessages::onError, this);
}

void LibraryMessages::onWarning (void* user, const char* message)
{
    auto* self = static_cast<LibraryMessages*> (user);
    if (std::strstr (message, "ignoring xref section recursion") != nullptr)
        self->crossReferenceLoop = true;
    self->note (message, reportsDataLoss (message));
}

void LibraryMessages::onError (void* user, const char* message)
{
    // MuPDF says this as it gives up on something: a font (drawn in a
    // stand-in font), an image, an object, the rest of a content stream.
    // Given up for want of memory, it is no damage of the file, though
    // MuPDF goes on without that part.
    auto* self = static_cast<LibraryMessages*> (user);
    if (converter_memory::lastAllocationFailed())
        self->memoryRanOut = true;
    self->note (message, true);
}

void LibraryMessages::note (const char* message, bool partLost)
{
    if (pageMessages++ == 0)
        firstPageMessage = message;
    if (partLost && firstPageLoss.empty())
        firstPageLoss = message;
    if (partLost && lossListener != nullptr)
        lossListener();
    if (print)
        std::fprintf (stderr, "pdftopng: mupdf: %s\n", message);
}

void LibraryMessages::startPage()
{
    pageMessages = 0;
    firstPageMessage.clear();
    firstPageLoss.clear();
}

void LibraryMessages::notePageLoss (const std::string& reason)
{
    if (firstPageLoss.empty())
        firstPageLoss = reason;
}

std::optional<std::string> LibraryMessages::damageOnPage (int errorCount) const
{
    if (! firstPageLoss.empty())
        return firstPageLoss;
    if (errorCount > 0)
        return pageMessages > 0 ? firstPageMessage : std::to_string (errorCount) + " errors in its content";
    return std::nullopt;
}

MupdfContext::MupdfContext (bool showLibraryMessages)
    : showMessages (showLibraryMessages)
    , baseMessages (showLibraryMessages)
{
    const fz_alloc_context allocator = converter_memory::allocator().forMupdf();
    context = fz_new_context (&allocator, platform::mupdfLocks(), mupdfStoreLimitBytes);
    if (context == nullptr)
        throw ConversionError (ExitStatus::OtherError, "cannot start the PDF library (out of memory)");
    baseMessages.attachTo (context);
}

MupdfContext::~MupdfContext()
{
    fz_drop_context (context);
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
