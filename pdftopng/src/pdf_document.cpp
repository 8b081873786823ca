#include "pdf_document.h"

#include "exit_status.h"
#include "mupdf_context.h"

#include <mupdf/pdf.h>

#include <sys/stat.h>

namespace
{
    // Out of memory is not the PDF's fault; anything else MuPDF throws
    // while reading means the file is damaged or not a PDF.
    ExitStatus statusForReadError (const MupdfError& error)
    {
        return error.isOutOfMemory() ? ExitStatus::OtherError : ExitStatus::CannotReadPdf;
    }

    // MuPDF's own words for these two ("cannot tell in file") say little.
    void refuseFolderOrEmptyFile (const std::string& path)
    {
        struct stat info;
        if (stat (path.c_str(), &info) != 0)
            return;
        if (S_ISDIR (info.st_mode))
            throw ConversionError (ExitStatus::CannotReadPdf, "'" + path + "' is a folder, not a PDF file");
        if (S_ISREG (info.st_mode) && info.st_size == 0)
            throw ConversionError (ExitStatus::CannotReadPdf, "'" + path + "' is empty, not a PDF file");
    }
}

PdfDocument::PdfDocument (const MupdfContext& base, const std::string& pdfPath)
    : context (base.get())
    , messages (base.messages())
    , path (pdfPath)
    , document (nullptr, {base.get()})
{
    refuseFolderOrEmptyFile (path);
    try
    {
        // Opened as PDF whatever the file's name says, so another format
        // named .pdf is refused rather than rendered.
        callMupdf (context, [&] {
            document.reset (&pdf_open_document (context, path.c_str())->super);
        });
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
        callMupdf (context, [&] {
            needsPassword = fz_needs_password (context, document.get());
            if (needsPassword && !userPassword.empty())
                opened = fz_authenticate_password (context, document.get(), userPassword.c_str());
            if (needsPassword && !opened && !ownerPassword.empty())
                opened = fz_authenticate_password (context, document.get(), ownerPassword.c_str());
        });
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read '" + path + "': " + error.what());
    }
    if (!needsPassword || opened)
        return;
    if (userPassword.empty() && ownerPassword.empty())
        throw ConversionError (ExitStatus::PasswordRequired, "'" + path + "' is protected by a password (give it with -upw)");
    throw ConversionError (ExitStatus::PasswordRequired, "wrong password for '" + path + "'");
}

int PdfDocument::pageCount() const
{
    int count = 0;
    try
    {
        callMupdf (context, [&] {
            count = fz_count_pages (context, document.get());
        });
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read the pages of '" + path + "': " + error.what());
    }
    return count;
}

PageContent PdfDocument::readPage (int pageNumber) const
{
    PageContent content;
    content.pageNumber = pageNumber;
    content.list = DisplayListHandle (nullptr, {context});
    fz_cookie cookie = {};
    const int messagesBefore = messages.count();
    try
    {
        PageHandle page (nullptr, {context});
        DeviceHandle listDevice (nullptr, {context});
        DeviceHandle colourTest (nullptr, {context});
        int hasColour = 0;
        callMupdf (context, [&] {
            page.reset (fz_load_page (context, document.get(), pageNumber - 1));
            content.bounds = fz_bound_page (context, page.get());
            content.list.reset (fz_new_display_list (context, content.bounds));
            listDevice.reset (fz_new_list_device (context, content.list.get()));
            // Notes whether anything is coloured on the way to the list, so a
            // gray page can be drawn in gray: a third of the pixels to paint.
            // Images count by their colour space, without decoding them.
            colourTest.reset (fz_new_test_device (context, &hasColour, 0.0f, 0, listDevice.get()));
            fz_run_page (context, page.get(), colourTest.get(), fz_identity, &cookie);
            fz_close_device (context, colourTest.get());
            fz_close_device (context, listDevice.get());
        });
        content.hasColour = hasColour != 0;
    }
    catch (const MupdfError& error)
    {
        throw ConversionError (statusForReadError (error), "cannot read page " + std::to_string (pageNumber) + ": " + error.what());
    }
    content.fromRepairedFile = wasRepaired();
    if (cookie.errors > 0 || (content.fromRepairedFile && messages.count() > messagesBefore))
        throw ConversionError (ExitStatus::CannotReadPdf, "page " + std::to_string (pageNumber) + " of '" + path + "' is damaged");
    return content;
}

bool PdfDocument::wasRepaired() const
{
    int repaired = 0;
    callMupdf (context, [&] {
        repaired = pdf_was_repaired (context, pdf_document_from_fz_document (context, document.get()));
    });
    return repaired != 0;
}
