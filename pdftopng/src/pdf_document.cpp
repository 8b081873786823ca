#include "pdf_document.h"

#include "broken_inline_images.h"
#include "broken_resources.h"
#include "conversion_error.h"
#include "mupdf_context.h"
#include "page_boxes.h"
#include "pdf_file.h"
#include "pdf_recovery.h"
#include "platform.h"

#include <mupdf/pdf.h>

#include <cstdint>
#include <optional>
#include <string>

namespace
{
    // Out of memory is not the PDF's fault; anything else MuPDF throws
    // while reading means the file is damaged or not a PDF.
    ExitStatus statusForReadError (const MupdfError& error)
    {
        return error.isOutOfMemory() ? ExitStatus::OtherError : ExitStatus::CannotReadPdf;
    }

    bool isIdentity (fz_context* ctx, pdf_obj* cryptFilter)
    {
        return cryptFilter == nullptr || pdf_name_eq (ctx, cryptFilter, PDF_NAME (Identity));
    }

    // Where only embedded files are encrypted (crypt filters from version
    // 4 on), the pages are in the clear: the password only guards those.
    bool pagesAreInTheClear (fz_context* ctx, fz_document* document)
    {
        pdf_obj* encrypt =
            pdf_dict_get (ctx, pdf_trailer (ctx, pdf_document_from_fz_document (ctx, document)), PDF_NAME (Encrypt));
        return pdf_dict_get_int (ctx, encrypt, PDF_NAME (V)) >= 4
               && isIdentity (ctx, pdf_dict_get (ctx, encrypt, PDF_NAME (StmF)))
               && isIdentity (ctx, pdf_dict_get (ctx, encrypt, PDF_NAME (StrF)));
    }

    // The object the page tree names in a page's place: a page, lost from
    // the file, or another object (a font reached through damaged object
    // numbers, say). A page that says no /Type is taken as one when it holds
    // what a page holds.
    struct PageObject
    {
        bool isPage = true;
        bool missing = false;
        const char* type = nullptr; // the other object's /Type, if it has one
    };

    PageObject classifyPageObject (fz_context* ctx, pdf_obj* object)
    {
        if (! pdf_is_dict (ctx, object))
            return { false, true, nullptr };
        pdf_obj* type = pdf_dict_get (ctx, object, PDF_NAME (Type));
        if (pdf_name_eq (ctx, type, PDF_NAME (Page)))
            return {};
        if (type == nullptr
            && (pdf_dict_get (ctx, object, PDF_NAME (Contents)) || pdf_dict_get (ctx, object, PDF_NAME (MediaBox))
                || pdf_dict_get (ctx, object, PDF_NAME (Resources)) || pdf_dict_get (ctx, object, PDF_NAME (Parent))))
            return {};
        return { false, false, pdf_is_name (ctx, type) ? pdf_to_name (ctx, type) : nullptr };
    }

    std::string whyNoPage (const PageObject& object)
    {
        if (object.missing)
            return "the page is missing from the file";
        if (object.type != nullptr)
            return std::string ("the page tree names a /") + object.type + " object, not a page";
        return "the page tree names an object that is not a page";
    }

    // Viewers open a file whose owner password is empty without asking:
    // that password opens it as its owner. MuPDF refuses an empty owner
    // password (unless the user password is empty too), but keeps the key
    // it made from it, which the encrypted permissions of revisions 5 and 6
    // prove right: they decrypt to a block whose bytes 9 to 11 are "adb".
    bool emptyPasswordIsOwners (fz_context* ctx, fz_document* document)
    {
        pdf_document* pdf = pdf_document_from_fz_document (ctx, document);
        pdf_obj* encrypted = pdf_dict_getp (ctx, pdf_trailer (ctx, pdf), "Encrypt/Perms");
        if (pdf->crypt == nullptr || pdf_crypt_revision (ctx, pdf->crypt) < 5 || pdf_to_str_len (ctx, encrypted) < 16)
            return false;
        fz_authenticate_password (ctx, document, "");
        fz_aes aes;
        if (fz_aes_setkey_dec (&aes, pdf_crypt_key (ctx, pdf->crypt), 256) != 0)
            return false;
        unsigned char iv[16] = {};
        unsigned char permissions[16];
        fz_aes_crypt_cbc (&aes, FZ_AES_DECRYPT, sizeof permissions, iv,
                          reinterpret_cast<const unsigned char*> (pdf_to_str_buf (ctx, encrypted)), permissions);
        return permissions[9] == 'a' && permissions[10] == 'd' && permissions[11] == 'b';
    }

    // MuPDF's own words for these ("cannot tell in file") say little. Asked
    // through the platform's calls, which take a path of any length.
    void refuseWhatIsNoPdfFile (const std::string& path)
    {
        switch (platform::entryAt (path))
        {
            case platform::Entry::Missing:
                return; // MuPDF says why it cannot open it
            case platform::Entry::Folder:
                throw ConversionError (ExitStatus::CannotReadPdf, "'" + path + "' is a folder, not a PDF file");
            case platform::Entry::File:
                break;
        }
        const std::optional<std::uint64_t> size = platform::fileSize (path);
        if (! size)
            throw ConversionError (ExitStatus::CannotReadPdf, "'" + path + "' is not a regular file");
        if (*size == 0)
            throw ConversionError (ExitStatus::CannotReadPdf, "'" + path + "' is empty, not a PDF file");
    }
} // namespace

PdfDocument::PdfDocument (const MupdfContext& base, const std::string& pdfPath)
    : context (base.get())
    , openingMessages (base.messages())
    , path (pdfPath)
    , document (nullptr, { base.get() })
    , images (base.get())
{
    refuseWhatIsNoPdfFile (path);
    try
    {
        // Opened as PDF whatever the file's name says, so another format
        // named .pdf is refused rather than rendered.
        document.reset (&openPdfFile (context, path)->super);
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot open '" + path + "': " + error.what());
    }
}

void PdfDocument::unlock (const std::string& userPassword, const std::string& ownerPassword)
{
    int needsPassword = 0;
    int opened = 0;
    try
    {
        callMupdf (context,
                   [&]
                   {
                       // MuPDF has already tried the empty user password.
                       needsPassword = fz_needs_password (context, document.get())
                                       && ! pagesAreInTheClear (context, document.get());
                       if (needsPassword && ! userPassword.empty())
                           opened = fz_authenticate_password (context, document.get(), userPassword.c_str());
                       if (needsPassword && ! opened && ! ownerPassword.empty())
                           opened = fz_authenticate_password (context, document.get(), ownerPassword.c_str());
                       if (needsPassword && ! opened)
                           opened = emptyPasswordIsOwners (context, document.get());
                   });
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read '" + path + "': " + error.what());
    }
    if (! needsPassword || opened)
        return;
    if (userPassword.empty() && ownerPassword.empty())
        throw ConversionError (ExitStatus::PasswordRequired,
                               "'" + path + "' is protected by a password (give it with -upw)");
    throw ConversionError (ExitStatus::PasswordRequired, "wrong password for '" + path + "'");
}

int PdfDocument::pageCount()
{
    // Only after unlocking: the objects it reads stay in the cache as they
    // were decrypted then.
    repairLoopingCrossReference();
    findPages (context);
    return pages.count;
}

// Where the cross-reference sections loop, the objects that only the
// sections past the loop list are missing: the file is read anew from its
// objects, as MuPDF repairs a file whose table is broken (the newest of an
// object's versions, last in the file, is kept).
void PdfDocument::repairLoopingCrossReference()
{
    if (! openingMessages.crossReferenceLoops() || wasRepaired (context))
        return;
    pdf_document* pdf = pdf_document_from_fz_document (context, document.get());
    try
    {
        callMupdf (context, [&] { mupdf_versions::repairCrossReference (context, pdf); });
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read '" + path + "': " + error.what());
    }
}

void PdfDocument::findPages (fz_context* ctx)
{
    try
    {
        pages = pdf_recovery::findPages (ctx, pdf_document_from_fz_document (ctx, document.get()));
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read the pages of '" + path + "': " + error.what());
    }
    repairedWhenFound = wasRepaired (ctx);
}

void PdfDocument::findPagesAgainAfterRepair (fz_context* ctx)
{
    // A repair of the file reads it anew, without the catalog or page tree
    // that the pages were given.
    if (pages.documentChanged && ! repairedWhenFound && wasRepaired (ctx))
        findPages (ctx);
}

bool PdfDocument::ofLostNode (int pageNumber) const
{
    return pageNumber >= 1 && pageNumber <= static_cast<int> (pages.ofLostNode.size())
           && pages.ofLostNode[static_cast<size_t> (pageNumber - 1)];
}

fz_rect PdfDocument::largestPage (int first, int last)
{
    // From the page objects' boxes, as MuPDF bounds a page (media box cut
    // to the crop box, inherited from the page tree, rotated, in user
    // units), without loading the pages: loading one loads its annotations,
    // hundreds of links a page in engraved music, one page after another.
    pdf_document* pdf = pdf_document_from_fz_document (context, document.get());
    // Not fz_empty_rect: its corners are inverted, which makes a huge area.
    fz_rect largest = fz_make_rect (0, 0, 0, 0);
    for (int pageNumber = first; pageNumber <= last; ++pageNumber)
    {
        std::lock_guard<std::mutex> lock (readMutex);
        try
        {
            findPagesAgainAfterRepair (context);
            if (ofLostNode (pageNumber))
                continue;
            callMupdf (context,
                       [&]
                       {
                           fz_rect mediaBox;
                           fz_matrix pageTransform;
                           pdf_obj* page = pdf_lookup_page_obj (context, pdf, pageNumber - 1);
                           pdf_page_obj_transform (context, page, &mediaBox, &pageTransform);
                           // As the page will be mended when it is read (page_boxes.h).
                           const PageBoxes boxes = readPageBoxes (context, page);
                           if (boxes.mediaBoxMakesNoSense || boxes.cropBoxMissesMediaBox)
                               mediaBox = boxes.mediaBox;
                           const fz_rect bounds = fz_transform_rect (mediaBox, pageTransform);
                           if ((bounds.x1 - bounds.x0) * (bounds.y1 - bounds.y0)
                               > (largest.x1 - largest.x0) * (largest.y1 - largest.y0))
                               largest = bounds;
                       });
        }
        catch (const MupdfError&)
        {
        }
        catch (const ConversionError&)
        {
        }
    }
    return largest;
}

// MuPDF gives up on the whole page when drawing a part of it fails in some
// ways (an image it cannot load, a type 3 glyph that draws itself until its
// error stack runs out): what was drawn before stays, and the page is named.
// Returns whether the page was cut short so.
bool PdfDocument::runPage (ThreadContext& thread, fz_page* page, fz_device* colourTest, fz_device* listDevice,
                           fz_cookie& cookie)
{
    fz_context* ctx = thread.get();
    bool cutShort = false;
    try
    {
        callMupdf (ctx,
                   [&]
                   {
                       fz_run_page (ctx, page, colourTest, fz_identity, &cookie);
                       fz_close_device (ctx, colourTest);
                   });
    }
    catch (const MupdfError& error)
    {
        if (error.isOutOfMemory())
            throw;
        ++cookie.errors;
        if (! thread.messages().damageOnPage (0))
            thread.messages().notePageLoss (error.what());
        cutShort = true;
    }
    callMupdf (ctx, [&] { fz_close_device (ctx, listDevice); });
    return cutShort;
}

// Records the page's drawing into a new display list, noting whether
// anything on it is coloured. Returns whether MuPDF gave up partway.
bool PdfDocument::recordPage (ThreadContext& thread, fz_page* page, PageContent& content, int& hasColour,
                              fz_cookie& cookie)
{
    fz_context* ctx = thread.get();
    DeviceHandle listDevice (nullptr, { ctx });
    DeviceHandle colourTest (nullptr, { ctx });
    hasColour = 0;
    callMupdf (ctx,
               [&]
               {
                   content.list.reset (fz_new_display_list (ctx, content.bounds));
                   listDevice.reset (fz_new_list_device (ctx, content.list.get()));
                   // Notes whether anything is coloured on the way to the list, so a
                   // gray page can be drawn in gray: a third of the pixels to paint.
                   // Images count by their colour space, without decoding them.
                   colourTest.reset (fz_new_test_device (ctx, &hasColour, 0.0f, 0, listDevice.get()));
               });
    return runPage (thread, page, colourTest.get(), listDevice.get(), cookie);
}

// A page that MuPDF gave up on is recorded again without the objects and
// inline images it cannot load (see broken_resources.h and
// broken_inline_images.h), when that is what stopped it: each costs only
// itself. Returns whether MuPDF still gave up partway.
bool PdfDocument::recordWithoutBrokenObjects (ThreadContext& thread, fz_page* page, PageContent& content,
                                              int& hasColour, fz_cookie& cookie)
{
    fz_context* ctx = thread.get();
    pdf_page* pdfPage = pdf_page_from_fz_page (ctx, page);
    pdf_obj* resources = nullptr;
    std::optional<BrokenResources> objects;
    std::optional<BrokenInlineImages> inlineImages;
    bool cutShort = true;
    try
    {
        callMupdf (ctx, [&] { resources = pdf_page_resources (ctx, pdfPage); });
        objects.emplace (ctx, pdfPage->doc, resources);
        if (objects->found())
            cutShort = recordPage (thread, page, content, hasColour, cookie);
        if (cutShort)
            inlineImages.emplace (ctx, pdfPage->doc, pdfPage->obj, resources);
    }
    catch (const MupdfError& error)
    {
        if (error.isOutOfMemory())
            throw;
        return cutShort; // what was recorded stays
    }
    if (inlineImages && inlineImages->found())
    {
        cutShort = recordPage (thread, page, content, hasColour, cookie);
        inlineImages->putBack();
    }
    objects->putBack();
    return cutShort;
}

bool PdfDocument::wasRepaired (fz_context* ctx) const
{
    return pdf_was_repaired (ctx, pdf_document_from_fz_document (ctx, document.get())) != 0;
}

PageContent PdfDocument::readPage (ThreadContext& thread, int pageNumber)
{
    std::lock_guard<std::mutex> lock (readMutex);
    findPagesAgainAfterRepair (thread.get());
    if (ofLostNode (pageNumber))
        throw ConversionError (ExitStatus::CannotReadPdf, "the part of the page tree that held it is lost");
    // MuPDF keeps a font or image in its store once a page has loaded it, and
    // only loading it tells of its damage: after a damaged page the next
    // pages load theirs anew, so that every page drawn with a damaged one is
    // named. Intact files keep the store.
    if (damageSeen.load())
        fz_empty_store (thread.get());
    try
    {
        PageContent content = readPageOfRepairedFile (thread, pageNumber);
        if (thread.messages().damageOnPage (content.errors))
            damageSeen.store (true);
        return content;
    }
    catch (const ConversionError&)
    {
        damageSeen.store (true);
        throw;
    }
}

void PdfDocument::noteDamagedPage()
{
    damageSeen.store (true);
}

PageContent PdfDocument::readPageOfRepairedFile (ThreadContext& thread, int pageNumber)
{
    if (wasRepaired (thread.get()))
        return readPageOnce (thread, pageNumber);
    // A repair of the file that reading this page set off says nothing
    // about the page: it is read again from the repaired file.
    try
    {
        PageContent content = readPageOnce (thread, pageNumber);
        if (! content.fromRepairedFile)
            return content;
    }
    catch (const ConversionError&)
    {
        if (! wasRepaired (thread.get()))
            throw;
    }
    findPagesAgainAfterRepair (thread.get());
    return readPageOnce (thread, pageNumber);
}

PageContent PdfDocument::readPageOnce (ThreadContext& thread, int pageNumber)
{
    fz_context* ctx = thread.get();
    PageContent content;
    content.pageNumber = pageNumber;
    content.list = DisplayListHandle (nullptr, { ctx });
    fz_cookie cookie = {};
    int hasColour = 0;
    int repaired = 0;
    pdf_document* pdf = pdf_document_from_fz_document (ctx, document.get());
    try
    {
        PageHandle page (nullptr, { ctx });
        PageObject pageObject;
        callMupdf (ctx,
                   [&]
                   {
                       page.reset (fz_load_page (ctx, document.get(), pageNumber - 1));
                       // What MuPDF says about the page starts here: finding it in a
                       // damaged page tree may take it past other pages' damage. MuPDF
                       // says a warning once while it repeats: what an earlier page
                       // said must not silence this one's.
                       fz_flush_warnings (ctx);
                       thread.messages().startPage();
                       pageObject = classifyPageObject (ctx, pdf_page_from_fz_page (ctx, page.get())->obj);
                   });
        if (pages.orderGuessed)
            thread.messages().notePageLoss ("its place among the pages is a guess: the page tree is lost");
        // A page whose object is lost, or is no page, is drawn as MuPDF makes
        // it, empty.
        content.lost = ! pageObject.isPage;
        if (content.lost)
            thread.messages().notePageLoss (whyNoPage (pageObject));
        bool mediaBoxMakesNoSense = false;
        if (! content.lost)
            callMupdf (ctx, [&]
                       { mediaBoxMakesNoSense = mendPageBoxes (ctx, pdf_page_from_fz_page (ctx, page.get())->obj); });
        if (mediaBoxMakesNoSense)
            thread.messages().notePageLoss ("its media box makes no sense: drawn on US Letter");
        callMupdf (ctx, [&] { content.bounds = fz_bound_page (ctx, page.get()); });
        content.cutShort = recordPage (thread, page.get(), content, hasColour, cookie);
        if (content.cutShort)
            content.cutShort = recordWithoutBrokenObjects (thread, page.get(), content, hasColour, cookie);
        callMupdf (ctx,
                   [&]
                   {
                       content.empty = fz_display_list_is_empty (ctx, content.list.get()) != 0;
                       repaired = pdf_was_repaired (ctx, pdf);
                   });
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), error.what());
    }
    content.hasColour = hasColour != 0;
    content.fromRepairedFile = repaired != 0;
    content.errors = cookie.errors;
    return content;
}
