#pragma once

#include "damaged_images.h"
#include "mupdf_context.h"
#include "mupdf_handles.h"
#include "pdf_recovery.h"

#include <atomic>
#include <mutex>
#include <string>

// One page read from the document: its drawing commands, ready to be
// rasterised on any thread.
struct PageContent
{
    int pageNumber = 0; // 1-based
    DisplayListHandle list;
    fz_rect bounds;                // in points
    bool hasColour = false;        // some colour or image on it is not gray
    bool fromRepairedFile = false; // see PdfDocument::readPage
    int errors = 0;                // counted by MuPDF while reading it
    bool lost = false;             // its object is gone from the file, or is no page: drawn empty
    bool empty = false;            // nothing on it to draw
    bool cutShort = false;         // MuPDF gave up on it partway: what was read before stays
};

// The PDF being converted. MuPDF lets one thread at a time use a document:
// largestPage and readPage may be called from any thread and take turns;
// the rest belongs to the thread that opened it, before the others start.
class PdfDocument
{
public:
    // Throws ConversionError (CannotReadPdf) when the file is missing or
    // is not a readable PDF.
    PdfDocument (const MupdfContext& base, const std::string& path);

    PdfDocument (const PdfDocument&) = delete;
    PdfDocument& operator= (const PdfDocument&) = delete;

    // Throws ConversionError (PasswordRequired) when the document is
    // encrypted and neither password opens it.
    void unlock (const std::string& userPassword, const std::string& ownerPassword);

    // The pages that the page tree reaches, found where the file's page
    // tree or catalog is lost (see pdf_recovery.h). Throws ConversionError
    // (CannotReadPdf) when the page tree cannot be read.
    int pageCount();

    // The width and height, in points, of the largest page from first to
    // last (1-based), for sizing the workers' memory, from the page objects
    // alone. Pages that cannot be read count as empty: reading them later
    // says what is wrong.
    fz_rect largestPage (int first, int last);

    // Reads a page into a display list, with whatever MuPDF recovers of a
    // damaged one; the thread's messages then hold what it said about the
    // page (see LibraryMessages::damageOnPage). Throws ConversionError
    // (CannotReadPdf, with MuPDF's reason) when nothing of the page can be
    // read, or when the part of the page tree that held it is lost. The
    // display list belongs to the calling thread's context.
    PageContent readPage (ThreadContext& thread, int pageNumber);

    // Tells that a page was drawn with damage: the pages read from now on
    // load their fonts and images anew, to hear of damage in them too.
    void noteDamagedPage();

    // The images found damaged on any page so far.
    DamagedImages& damagedImages() { return images; }

private:
    PageContent readPageOfRepairedFile (ThreadContext& thread, int pageNumber);
    PageContent readPageOnce (ThreadContext& thread, int pageNumber);
    bool runPage (ThreadContext& thread, fz_page* page, fz_device* colourTest, fz_device* listDevice,
                  fz_cookie& cookie);
    bool recordPage (ThreadContext& thread, fz_page* page, PageContent& content, int& hasColour, fz_cookie& cookie);
    bool recordWithoutBrokenObjects (ThreadContext& thread, fz_page* page, PageContent& content, int& hasColour,
                                     fz_cookie& cookie);
    bool wasRepaired (fz_context* ctx) const;
    bool ofLostNode (int pageNumber) const;
    void findPages (fz_context* ctx);
    void repairLoopingCrossReference();
    void findPagesAgainAfterRepair (fz_context* ctx);

    fz_context* context;
    const LibraryMessages& openingMessages;
    std::string path;
    DocumentHandle document;
    pdf_recovery::FoundPages pages;
    bool repairedWhenFound = false;
    std::mutex readMutex;
    std::atomic<bool> damageSeen { false };
    DamagedImages images;
};
