#include "conversion.h"

#include "conversion_error.h"
#include "mupdf_context.h"
#include "page_files.h"
#include "page_rasteriser.h"
#include "pdf_document.h"
#include "platform.h"
#include "png_encoder.h"
#include "worker_count.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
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

    // What the workers share.
    struct Job
    {
        const Options& options;
        const MupdfContext& base;
        PdfDocument& document;
        PageFiles& files;
        FirstFailure& failure;
        std::atomic<int> nextPage;
        const int lastPage;
    };

    void renderAndWrite (const ThreadContext& context, PageRasteriser& rasteriser, PngEncoder& encoder,
                         const PageContent& page, const Job& job)
    {
        fz_context* ctx = context.get();
        const RenderedPage rendered = rasteriser.render (page);
        fz_pixmap* pixmap = rendered.pixmap.get();
        PngImage image;
        image.samples = fz_pixmap_samples (ctx, pixmap);
        image.width = fz_pixmap_width (ctx, pixmap);
        image.height = fz_pixmap_height (ctx, pixmap);
        image.stride = fz_pixmap_stride (ctx, pixmap);
        image.components = fz_pixmap_components (ctx, pixmap);
        image.writeGray = rendered.grayOnly;
        image.dpi = job.options.dpi;
        job.files.writePage (page.pageNumber, [&] (std::FILE* file) { encoder.write (file, image); });
        if (job.options.verbose)
            std::printf ("page %d: %s (%s)\n", page.pageNumber, job.files.pagePath (page.pageNumber).c_str(),
                         rendered.grayOnly ? "gray" : "colour");
    }

    void runWorker (Job& job)
    {
        try
        {
            const ThreadContext context (job.base);
            PageRasteriser rasteriser (context, job.options.dpi, job.options.forceGray);
            PngEncoder encoder;
            for (int pageNumber = job.nextPage++; pageNumber <= job.lastPage && ! job.failure.happened();
                 pageNumber = job.nextPage++)
            {
                const PageContent page = job.document.readPage (context, pageNumber);
                renderAndWrite (context, rasteriser, encoder, page, job);
            }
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
} // namespace

void convertPdfToPng (const Options& options)
{
    // The document and MuPDF's caches are left for the system to reclaim
    // when the process ends: freeing them object by object takes longer
    // than drawing a page (30 ms for the 41-page score).
    const MupdfContext& base = *new MupdfContext (options.verbose);
    PdfDocument& document = *new PdfDocument (base, options.pdfPath);
    document.unlock (options.userPassword, options.ownerPassword);
    const int pageCount = document.pageCount();
    if (pageCount <= 0)
        throw ConversionError (ExitStatus::CannotReadPdf, "'" + options.pdfPath + "' has no pages");
    const PageRange range = pagesToRender (options, pageCount);

    const fz_rect largest = document.largestPage (range.first, range.last);
    const unsigned workers = workerCount (
        { std::thread::hardware_concurrency(), static_cast<unsigned> (range.last - range.first + 1),
          bytesPerWorker (largest.x1 - largest.x0, largest.y1 - largest.y0, options.dpi, options.forceGray ? 1 : 3),
          platform::memoryBudget() });

    PageFiles files (options.pngRoot, range.first, range.last, options.verbose);
    FirstFailure failure;
    Job job { options, base, document, files, failure, { range.first }, range.last };
    // This thread is a worker too, so the pages get written even when the
    // system refuses every other thread (a process limit, memory short).
    std::vector<std::thread> helpers;
    try
    {
        while (helpers.size() + 1 < workers)
            helpers.emplace_back (runWorker, std::ref (job));
    }
    catch (const std::system_error&)
    {
    }
    runWorker (job);
    for (std::thread& helper : helpers)
        helper.join();

    // Nothing gets its final name unless every page was written.
    if (failure.happened())
        throw *failure.error();
    files.commit();
}
