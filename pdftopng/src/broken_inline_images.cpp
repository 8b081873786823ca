#include "broken_inline_images.h"

#include "mupdf_context.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    // Where an inline image lies in a content stream's bytes: from its BI
    // to past its EI.
    struct Span
    {
        int64_t start;
        int64_t end;
    };

    // Whether MuPDF loads the inline image whose data starts at the
    // stream's position; a memory error is the conversion's, and goes on.
    bool loads (fz_context* ctx, pdf_document* document, pdf_obj* resources, pdf_obj* dictionary, fz_stream* stream)
    {
        bool loaded = true;
        fz_try (ctx)
        {
            fz_drop_image (ctx, pdf_load_inline_image (ctx, document, resources, dictionary, stream));
        }
        fz_catch (ctx)
        {
            if (mupdf_versions::caughtOutOfMemory (ctx))
                fz_rethrow (ctx);
            loaded = false;
        }
        return loaded;
    }

    // Reads past the EI that ends an inline image's data, found as MuPDF
    // finds it: E and I followed by white space or a delimiter.
    void skipPastEnd (fz_context* ctx, fz_stream* stream)
    {
        int byte = fz_read_byte (ctx, stream);
        while (byte != EOF)
        {
            if (byte != 'E')
            {
                byte = fz_read_byte (ctx, stream);
                continue;
            }
            byte = fz_read_byte (ctx, stream);
            if (byte != 'I')
                continue;
            const int next = fz_peek_byte (ctx, stream);
            if (next <= 32 || next == '<' || next == '/')
                return;
        }
    }

    // Notes where the inline images that cannot be loaded lie in a content
    // stream's bytes. Where the stream cannot be read further, those found
    // so far are noted.
    void findBrokenImages (fz_context* ctx, pdf_document* document, pdf_obj* resources, fz_buffer* data,
                           std::vector<Span>& broken)
    {
        fz_stream* stream = fz_open_buffer (ctx, data);
        pdf_lexbuf lexeme;
        pdf_lexbuf_init (ctx, &lexeme, PDF_LEXBUF_SMALL);
        fz_try (ctx)
        {
            for (pdf_token token = pdf_lex (ctx, stream, &lexeme); token != PDF_TOK_EOF;
                 token = pdf_lex (ctx, stream, &lexeme))
            {
                if (token != PDF_TOK_KEYWORD || std::strcmp (lexeme.scratch, "BI") != 0)
                    continue;
                const int64_t start = fz_tell (ctx, stream) - 2;
                pdf_obj* dictionary = pdf_parse_dict (ctx, document, stream, &lexeme);
                bool loaded = true;
                fz_var (loaded);
                fz_try (ctx)
                {
                    // The white space after ID, as MuPDF reads it.
                    if (fz_read_byte (ctx, stream) == '\r' && fz_peek_byte (ctx, stream) == '\n')
                        fz_read_byte (ctx, stream);
                    loaded = loads (ctx, document, resources, dictionary, stream);
                }
                fz_always (ctx)
                {
                    pdf_drop_obj (ctx, dictionary);
                }
                fz_catch (ctx)
                {
                    fz_rethrow (ctx);
                }
                skipPastEnd (ctx, stream);
                if (! loaded)
                    broken.push_back ({ start, fz_tell (ctx, stream) });
            }
        }
        fz_always (ctx)
        {
            pdf_lexbuf_fin (ctx, &lexeme);
            fz_drop_stream (ctx, stream);
        }
        fz_catch (ctx)
        {
            if (mupdf_versions::caughtOutOfMemory (ctx))
                fz_rethrow (ctx);
        }
    }

    // A copy of the content stream without its inline images that cannot
    // be loaded (each becomes a space), as a new object; none where it has
    // none. `broken` is room to work in.
    pdf_obj* withoutBrokenImages (fz_context* ctx, pdf_document* document, pdf_obj* resources, pdf_obj* content,
                                  std::vector<Span>& broken)
    {
        broken.clear();
        fz_buffer* data = pdf_load_stream (ctx, content);
        fz_buffer* kept = nullptr;
        pdf_obj* copy = nullptr;
        fz_var (kept);
        fz_var (copy);
        fz_try (ctx)
        {
            findBrokenImages (ctx, document, resources, data, broken);
            if (! broken.empty())
            {
                unsigned char* bytes = nullptr;
                const size_t length = fz_buffer_storage (ctx, data, &bytes);
                kept = fz_new_buffer (ctx, length);
                size_t at = 0;
                for (const Span& image : broken)
                {
                    fz_append_data (ctx, kept, bytes + at, static_cast<size_t> (image.start) - at);
                    fz_append_byte (ctx, kept, ' ');
                    at = static_cast<size_t> (image.end);
                }
                fz_append_data (ctx, kept, bytes + at, length - at);
                copy = pdf_add_stream (ctx, document, kept, nullptr, 0);
            }
        }
        fz_always (ctx)
        {
            fz_drop_buffer (ctx, kept);
            fz_drop_buffer (ctx, data);
        }
        fz_catch (ctx)
        {
            fz_rethrow (ctx);
        }
        return copy;
    }
} // namespace

BrokenInlineImages::BrokenInlineImages (fz_context* ctx, pdf_document* document, pdf_obj* pageObject,
                                        pdf_obj* resources)
    : context (ctx)
{
    // Made here: MuPDF's errors unwind past what the call holds without destroying it.
    std::vector<Span> broken;
    try
    {
        callMupdf (ctx,
                   [&]
                   {
                       pdf_obj* own = pdf_dict_get (ctx, pageObject, PDF_NAME (Contents));
                       pdf_obj* replaced = nullptr;
                       fz_var (replaced);
                       fz_try (ctx)
                       {
                           if (pdf_is_array (ctx, own))
                               for (int index = 0; index < pdf_array_len (ctx, own); ++index)
                               {
                                   pdf_obj* copy = withoutBrokenImages (ctx, document, resources,
                                                                        pdf_array_get (ctx, own, index), broken);
                                   if (copy == nullptr)
                                       continue;
                                   if (replaced == nullptr)
                                       replaced = pdf_copy_array (ctx, own);
                                   pdf_array_put_drop (ctx, replaced, index, copy);
                               }
                           else
                               replaced = withoutBrokenImages (ctx, document, resources, own, broken);
                           if (replaced != nullptr)
                           {
                               page = pdf_keep_obj (ctx, pageObject);
                               contents = pdf_keep_obj (ctx, own);
                               pdf_dict_put (ctx, pageObject, PDF_NAME (Contents), replaced);
                           }
                       }
                       fz_always (ctx)
                       {
                           pdf_drop_obj (ctx, replaced);
                       }
                       fz_catch (ctx)
                       {
                           fz_rethrow (ctx);
                       }
                   });
    }
    catch (const MupdfError&)
    {
        release();
        throw;
    }
}

BrokenInlineImages::~BrokenInlineImages()
{
    try
    {
        putBack();
    }
    catch (const MupdfError&)
    {
        release();
    }
}

void BrokenInlineImages::putBack()
{
    if (contents == nullptr)
        return;
    callMupdf (context, [&] { pdf_dict_put (context, page, PDF_NAME (Contents), contents); });
    release();
}

void BrokenInlineImages::release()
{
    pdf_drop_obj (context, contents);
    pdf_drop_obj (context, page);
    contents = nullptr;
    page = nullptr;
}
