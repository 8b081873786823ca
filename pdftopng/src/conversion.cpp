#include "conversion.h"

#include "confinement.h"
#include "conversion_error.h"
#include "mupdf_context.h"
#include "page_files.h"
#include "page_rasteriser.h"
#include "pdf_document.h"
#include "phase_clock.h"
#include "platform.h"
#include "png_encoder.h"
#include "worker_count.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// One worker thread per core (fewer where the memory would not hold their
// pages, see worker_count.h) takes the pages in turn: it reads its page
// into a display list (the document allows one reader at a time, so the
// workers take turns), then draws and encodes it while the others read or
// draw theirs. The document and its fonts are loaded once, and memory
// grows with the number of threads, not of pages.

namespace
{
    // The first failure of any thread; later ones are consequences.
    class FirstFailure
    {
    public:
        void record (const ConversionError& error)
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (! failure)
                failure = error;
            failed.store (true);
        }

        bool happened() const { return failed.load(); }

        const std::optional<ConversionError>& error() const { return failure; }

    private:
        std::mutex mutex;
        std::optional<ConversionError> failure;
        std::atomic<bool> failed { false };
    };

    struct PageRange
    {
        int first;
        int last;
    };

    PageRange pagesToRender (const Options& options, int pageCount)
    {
        const int first = std::max (options.firstPage, 1);
        const int last = (options.lastPage < 1 || options.lastPage > pageCount) ? pageCount : options.lastPage;
        if (first > last)
            throw ConversionError (ExitStatus::OtherError, "no page to render from page " + std::to_string (first)
                                                               + " to page " + std::to_string (last) + " (the PDF has "
                                                               + std::to_string (pageCount) + " pages)");
        return { first, last };
    }

    // Counts the pages done and, when asked, says so on standard output,
    // one flushed line a page, for a program that shows the progress.
    class ProgressReport
    {
    public:
        ProgressReport (bool enabled, int pages)
            : print (enabled)
            , total (pages)
        {
        }

        void pageDone()
        {
            if (! print)
                return;
            std::lock_guard<std::mutex> lock (mutex);
            std::printf ("page %d of %d\n", ++done, total);
            std::fflush (stdout);
        }

    private:
        const bool print;
        const int total;
        int done = 0;
        std::mutex mutex;
    };

    // The pages drawn with errors, and those that could not be drawn.
    class DamagedPages
    {
    public:
        struct Page
        {
            int number;
            bool drawn;
            std::string reason;
            bool empty; // drawn, but nothing of the PDF is on it
        };

        void record (int pageNumber, bool drawn, const std::string& reason, bool empty = false)
        {
            std::lock_guard<std::mutex> lock (mutex);
            pages.push_back ({ pageNumber, drawn, oneShortLine (reason), empty });
        }

        std::vector<Page> inPageOrder() const
        {
            std::lock_guard<std::mutex> lock (mutex);
            std::vector<Page> sorted = pages;
            std::sort (sorted.begin(), sorted.end(), [] (const Page& a, const Page& b) { return a.number < b.number; });
            return sorted;
        }

    private:
        static std::string oneShortLine (std::string reason)
        {
            constexpr size_t longest = 100;
            std::replace (reason.begin(), reason.end(), '\n', ' ');
            return reason.size() <= longest ? reason : reason.substr (0, longest - 3) + "...";
        }

        mutable std::mutex mutex;
        std::vector<Page> pages;
    };

    std::string pageSize (const fz_rect& bounds)
    {
        char text[64];
        std::snprintf (text, sizeof text, "%.0f x %.0f pt", static_cast<double> (bounds.x1 - bounds.x0),
                       static_cast<double> (bounds.y1 - bounds.y0));
        return text;
    }

    // What the workers share.
    struct Job
    {
        const Options& options;
        const MupdfContext& base;
        PdfDocument& document;
        PageFiles& files;
        FirstFailure& failure;
        DamagedPages& damaged;
        ProgressReport& progress;
        std::atomic<int> nextPage;
        const int lastPage;
    };

    void write (const ThreadContext& context, const RenderedPage& rendered, PngEncoder& encoder, int pageNumber,
                const Job& job)
    {
        fz_context* ctx = context.get();
        fz_pixmap* pixmap = rendered.pixmap.get();
        PngImage image;
        image.samples = fz_pixmap_samples (ctx, pixmap);
        image.width = fz_pixmap_width (ctx, pixmap);
        image.height = fz_pixmap_height (ctx, pixmap);
        image.stride = fz_pixmap_stride (ctx, pixmap);
        image.components = fz_pixmap_components (ctx, pixmap);
        image.writeGray = rendered.grayOnly;
        image.dpi = job.options.dpi;
        job.files.writePage (pageNumber, [&] (std::FILE* file) { encoder.write (file, image); });
        if (job.options.verbose)
            std::printf ("page %d: %s (%s)\n", pageNumber, job.files.pagePath (pageNumber).c_str(),
                         rendered.grayOnly ? "gray" : "colour");
    }

    // MuPDF goes on without a font or an image it had no memory for: such a
    // page is not drawn as the file describes it, and the file is not to blame.
    void throwIfMemoryRanOut (const LibraryMessages& messages)
    {
        if (messages.ranOutOfMemory())
            throw ConversionError (ExitStatus::OtherError, "out of memory");
    }

    // Draws and writes a page with whatever MuPDF recovers of it, and notes
    // whether it is damaged. A page that cannot be drawn at all is noted and
    // not written; any other failure ends the conversion.
    void convertPage (ThreadContext& context, PageRasteriser& rasteriser, PngEncoder& encoder, int pageNumber, Job& job)
    {
        try
        {
            const PageContent page = job.document.readPage (context, pageNumber);
            throwIfMemoryRanOut (context.messages());
            const RenderedPage rendered = rasteriser.render (page, job.document.damagedImages());
            throwIfMemoryRanOut (context.messages());
            write (context, rendered, encoder, pageNumber, job);
            const std::optional<std::string> damage = context.messages().damageOnPage (page.errors + rendered.errors);
            if (damage)
            {
                job.damaged.record (pageNumber, true, *damage, page.lost || page.empty);
                job.document.noteDamagedPage();
            }
        }
        catch (const ConversionError& error)
        {
            if (error.status() != ExitStatus::CannotReadPdf)
                throw;
            job.damaged.record (pageNumber, false, error.what());
        }
        job.progress.pageDone();
    }

    void runWorker (Job& job)
    {
        try
        {
            ThreadContext context (job.base);
            PageRasteriser rasteriser (context, job.options.dpi, job.options.forceGray);
            PngEncoder encoder;
            for (int pageNumber = job.nextPage++; pageNumber <= job.lastPage && ! job.failure.happened();
                 pageNumber = job.nextPage++)
                convertPage (context, rasteriser, encoder, pageNumber, job);
        }
        catch (const ConversionError& error)
        {
            job.failure.record (error);
        }
        catch (const std::bad_alloc&)
        {
            job.failure.record (ConversionError (ExitStatus::OtherError, "out of memory"));
        }
        catch (const std::exception& error)
        {
            job.failure.record (ConversionError (ExitStatus::OtherError, error.what()));
        }
    }

    // One line for each damaged page, in page order.
    void reportDamage (const std::vector<DamagedPages::Page>& damaged)
    {
        for (const DamagedPages::Page& page : damaged)
            std::fprintf (stderr,
                          page.drawn ? "pdftopng: page %d is damaged: %s\n"
                                     : "pdftopng: page %d could not be drawn: %s\n",
                          page.number, page.reason.c_str());
    }

    // MuPDF's context and the document, freed when the conversion ends or
    // left for the system to reclaim when the process ends (30 ms saved on
    // the 41-page score). Left, they stay reachable, so that a leak checker
    // does not take them for lost; a process converts once.
    // Plain pointers, which nothing frees at the exit; volatile, so that the
    // compiler keeps them though nothing reads them.
    PdfDocument* volatile leftDocument = nullptr;
    MupdfContext* volatile leftContext = nullptr;

    class MupdfObjects
    {
    public:
        explicit MupdfObjects (MupdfMemory memoryAtEnd)
            : memory (memoryAtEnd)
        {
        }

        MupdfObjects (const MupdfObjects&) = delete;
        MupdfObjects& operator= (const MupdfObjects&) = delete;

        ~MupdfObjects()
        {
            if (memory == MupdfMemory::Freed)
                return;
            leftDocument = document.release();
            leftContext = context.release();
        }

        const MupdfContext& startContext (bool showLibraryMessages)
        {
            context = std::make_unique<MupdfContext> (showLibraryMessages);
            return *context;
        }

        PdfDocument& openDocument (const std::string& path)
        {
            document = std::make_unique<PdfDocument> (*context, path);
            return *document;
        }

    private:
        const MupdfMemory memory;
        // In this order, so that the document goes first when freed.
        std::unique_ptr<MupdfContext> context;
        std::unique_ptr<PdfDocument> document;
    };

    // MuPDF recurses through what a page nests (forms in forms, arrays,
    // fonts drawing glyphs) and stops at depths of its own, which a stack of
    // this size holds (Linux's usual default, which the shell may change;
    // 2 MB on Windows as MinGW links a program).
    constexpr std::size_t workerStackBytes = 8u << 20;

    // Gives up all the converter no longer needs, before any thread that parses
    // the PDF starts: Landlock holds only the threads started afterwards. The
    // watch on standard input starts after it, so that it is held too.
    void confineBeforeDrawing (const Options& options)
    {
        if (options.confine)
        {
            const std::filesystem::path outputFolder = std::filesystem::u8path (options.pngRoot).parent_path();
            const confinement::Protections protections
                = confinement::confine ({ { outputFolder.empty() ? std::string (".") : outputFolder.u8string() }, {} });
            if (options.verbose)
                std::fprintf (stderr, "pdftopng: confined:\n%s", confinement::describe (protections).c_str());
        }
        if (options.stopAtInputEnd)
            platform::stopWhenInputEnds (options.quiet ? nullptr
                                                       : "pdftopng: stopped: standard input ended (-stop-at-eof)\n");
    }

    // Runs `work` on a thread with the workers' stack and waits for it. What
    // this thread asks of the document walks it as deep as a worker does (a
    // page's inherited boxes up a long chain of parents; MuPDF 1.25 does so
    // recursively), and this thread's stack is the shell's limit. Here where
    // the system refuses the thread.
    template <typename Work>
    void onWorkerStack (Work work)
    {
        std::exception_ptr thrown;
        try
        {
            platform::Thread thread (
                [&]
                {
                    try
                    {
                        work();
                    }
                    catch (...)
                    {
                        thrown = std::current_exception();
                    }
                },
                workerStackBytes);
        }
        catch (const std::system_error&)
        {
            work();
            return;
        }
        if (thrown)
            std::rethrow_exception (thrown);
    }

    // The worker threads, joined however this one leaves.
    class Workers
    {
    public:
        explicit Workers (Job& sharedJob)
            : job (sharedJob)
        {
        }

        Workers (const Workers&) = delete;
        Workers& operator= (const Workers&) = delete;

        ~Workers() { joinAll(); }

        // Starts threads until there are `count`, or the system refuses one.
        void startUpTo (unsigned count)
        {
            try
            {
                while (threads.size() < count)
                    threads.push_back (
                        std::make_unique<platform::Thread> ([this] { runWorker (job); }, workerStackBytes));
            }
            catch (const std::system_error&)
            {
            }
        }

        unsigned count() const { return static_cast<unsigned> (threads.size()); }

        void joinAll() { threads.clear(); }

    private:
        Job& job;
        std::vector<std::unique_ptr<platform::Thread>> threads;
    };
} // namespace

ExitStatus convertPdfToPng (const Options& options, MupdfMemory memory)
{
    PhaseClock clock (options.verbose);
    MupdfObjects mupdf (memory);
    const MupdfContext& base = mupdf.startContext (options.verbose);
    PdfDocument* opened = nullptr;
    int pageCount = 0;
    onWorkerStack (
        [&]
        {
            opened = &mupdf.openDocument (options.pdfPath);
            opened->unlock (options.userPassword, options.ownerPassword);
            pageCount = opened->pageCount();
        });
    PdfDocument& document = *opened;
    throwIfMemoryRanOut (base.messages());
    if (pageCount <= 0)
        throw ConversionError (ExitStatus::CannotReadPdf, "'" + options.pdfPath + "' has no pages");
    const PageRange range = pagesToRender (options, pageCount);
    clock.endPhase ("open the PDF (" + std::to_string (pageCount) + " pages)");

    PageFiles files (options.pngRoot, range.first, range.last, options.verbose);
    FirstFailure failure;
    DamagedPages damaged;
    ProgressReport progress (options.progress, range.last - range.first + 1);
    Job job { options, base, document, files, failure, damaged, progress, { range.first }, range.last };
    confineBeforeDrawing (options);
    // One worker starts drawing at once; meanwhile the pages are sized for
    // the memory bound, then the other workers start. Where the
    // system refuses every thread (a process limit, memory short), this
    // thread draws the pages itself, on its own stack.
    Workers threads (job);
    threads.startUpTo (1);
    fz_rect largest {};
    onWorkerStack ([&] { largest = document.largestPage (range.first, range.last); });
    // The workers' pages and MuPDF's store share the budget, which MuPDF's
    // allocations and the page buffers are held to (mupdf_allocator.h).
    const std::uint64_t budget = platform::memoryBudget();
    const unsigned workers = workerCount (
        { std::thread::hardware_concurrency(), static_cast<unsigned> (range.last - range.first + 1),
          bytesPerWorker (largest.x1 - largest.x0, largest.y1 - largest.y0, options.dpi, options.forceGray ? 1 : 3),
          budget - std::min<std::uint64_t> (budget, mupdfStoreLimitBytes) });
    clock.endPhase ("size the pages while the first worker draws (largest " + pageSize (largest) + ", "
                    + std::to_string (workers) + " workers)");
    threads.startUpTo (workers);
    if (threads.count() == 0)
        runWorker (job);
    threads.joinAll();
    clock.endPhase ("draw and write the pages");

    // Nothing gets its final name unless every page that could be drawn
    // was written.
    if (failure.happened())
        throw *failure.error();
    // Empty pictures of damaged pages (a download cut off after its page list,
    // or before the pages' contents) are no conversion: nothing of the PDF is
    // in them. An intact blank page is a page.
    const std::vector<DamagedPages::Page> damagedPages = damaged.inPageOrder();
    const auto holdsNothing = [] (const DamagedPages::Page& page) { return ! page.drawn || page.empty; };
    if (static_cast<int> (damagedPages.size()) == range.last - range.first + 1
        && std::all_of (damagedPages.begin(), damagedPages.end(), holdsNothing))
        throw ConversionError (ExitStatus::CannotReadPdf,
                               "cannot draw any page of '" + options.pdfPath + "': " + damagedPages.front().reason);
    files.commit();
    clock.endPhase ("give the pages their names");
    if (damagedPages.empty())
        return ExitStatus::Success;
    if (! options.quiet)
        reportDamage (damagedPages);
    return ExitStatus::PagesDamaged;
}
