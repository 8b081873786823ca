#include "pdf_file.h"

#include "mupdf_context.h"
#include "platform.h"

#include <algorithm>
#include <cstdint>

namespace
{
    // A file is read whole up to this size, and up to this share of the
    // memory the converter plans on (the workers' pages have the rest).
    // Larger documents spend far longer drawing than reading, and would add
    // their size to the peak memory (29 MB for a 930-page manual).
    constexpr std::uint64_t largestWholeFile = 16u << 20;
    constexpr std::uint64_t memoryShareDivisor = 8;

    // The file's size if it is to be read whole, else 0.
    std::size_t sizeToReadWhole (const std::string& path)
    {
        const std::optional<std::uint64_t> size = platform::fileSize (path);
        if (! size || *size > std::min (largestWholeFile, platform::memoryBudget() / memoryShareDivisor))
            return 0;
        return static_cast<std::size_t> (*size);
    }
} // namespace

pdf_document* openPdfFile (fz_context* ctx, const std::string& path)
{
    // Made here, outside MuPDF's error handling: its longjmp would skip
    // freeing a string made inside.
    const std::string openable = platform::openablePath (path);
    const std::size_t size = sizeToReadWhole (path);
    pdf_document* document = nullptr;
    callMupdf (ctx,
               [&]
               {
                   if (size == 0)
                   {
                       document = pdf_open_document (ctx, openable.c_str());
                       return;
                   }
                   fz_buffer* bytes = fz_new_buffer (ctx, size);
                   fz_stream* stream = nullptr;
                   fz_var (stream);
                   fz_try (ctx)
                   {
                       if (platform::readFile (path, bytes->data, size))
                       {
                           bytes->len = size;
                           stream = fz_open_buffer (ctx, bytes);
                           document = pdf_open_document_with_stream (ctx, stream);
                       }
                   }
                   fz_always (ctx)
                   {
                       fz_drop_stream (ctx, stream);
                       fz_drop_buffer (ctx, bytes);
                   }
                   fz_catch (ctx)
                   {
                       fz_rethrow (ctx);
                   }
                   // Shorter or unreadable by now: streamed, MuPDF says what is wrong.
                   if (document == nullptr)
                       document = pdf_open_document (ctx, openable.c_str());
               });
    return document;
}
