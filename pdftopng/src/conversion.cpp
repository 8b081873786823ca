#include "conversion.h"

#include "bounded_queue.h"
#include "exit_status.h"
#include "mupdf_context.h"
#include "page_files.h"
#include "page_rasteriser.h"
#include "pdf_document.h"
#include "png_encoder.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <thread>
#include <vector>

// Pages are read (parsed into display lists) in order on the main thread,
// which is the only one to touch the document; worker threads, one per
// core, rasterise and encode them. The document and its fonts are thus
// loaded once, and the bounded queue keeps memory proportional to the
// number of threads, not of pages.

namespace
{
    constexpr unsigned maxWorkers = 32;

    // The first failure of any thread; later ones are consequences.
    class FirstFailure
    {
    public:
        void record (const ConversionError& error)
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (!failure)
                failure = error;
            failed.store (true);
        }

        bool happened() const
        {
            return failed.load();
        }

        const std::optional<ConversionError>& error() const
        {
            return failure;
        }

    private:
        std::mutex mutex;
        std::optional<ConversionError> failure;
        std::atomic<bool> failed {false};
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
            throw ConversionError (ExitStatus::OtherError, "no page to render from page " + std::to_string (first) + " to page "
                                                               + std::to_string (last) + " (the PDF has " + std::to_string (pageCount) + " pages)");
        return {first, last};
    }

    // What one worker thread needs to turn a page into a file.
    struct PageWriter
    {
        PageRasteriser rasteriser;
        PngEncoder encoder;
    };

    void renderAndWrite (fz_context* ctx, PageWriter& writer, const PageContent& page, const Options& options, PageFiles& files)
    {
        const RenderedPage rendered = writer.rasteriser.render (page);
        fz_pixmap* pixmap = rendered.pixmap.get();
        PngImage image;
        image.samples = fz_pixmap_samples (ctx, pixmap);
        image.width = fz_pixmap_width (ctx, pixmap);
        image.height = fz_pixmap_height (ctx, pixmap);
        image.stride = fz_pixmap_stride (ctx, pixmap);
        image.components = fz_pixmap_components (ctx, pixmap);
        image.writeGray = rendered.grayOnly;
        image.dpi = options.dpi;
        files.writePage (page.pageNumber, [&] (std::FILE* file) { writer.encoder.write (file, image); });
        if (options.verbose)
            std::printf ("page %d: %s (%s)\n", page.pageNumber, files.pagePath (page.pageNumber).c_str(),
                         rendered.grayOnly ? "gray" : "colour");
    }

    void runWorker (const MupdfContext& base, BoundedQueue<PageContent>& queue, const Options& options, PageFiles& files,
                    FirstFailure& failure)
    {
        try
        {
            ThreadContext context (base);
            PageWriter writer {PageRasteriser (context, options.dpi, options.forceGray), PngEncoder()};
            while (std::optional<PageContent> page = queue.pop())
            {
                // The list was made on the main thread; drop it through this
                // thread's own context.
                page->list.get_deleter().context = context.get();
                if (!failure.happened())
                    renderAndWrite (context.get(), writer, *page, options, files);
            }
        }
        catch (const ConversionError& error)
        {
            failure.record (error);
        }
        catch (const std::bad_alloc&)
        {
            failure.record (ConversionError (ExitStatus::OtherError, "out of memory"));
        }
        catch (const std::exception& error)
        {
            failure.record (ConversionError (ExitStatus::OtherError, error.what()));
        }
        // Keep draining so the main thread never waits on a full queue.
        if (failure.happened())
            queue.close();
    }

    // Reads the pages into the queue until done or until any thread fails.
    void readPages (const PdfDocument& document, PageRange range, BoundedQueue<PageContent>& queue, FirstFailure& failure)
    {
        try
        {
            for (int pageNumber = range.first; pageNumber <= range.last && !failure.happened(); ++pageNumber)
                if (!queue.push (document.readPage (pageNumber)))
                    break;
        }
        catch (const ConversionError& error)
        {
            failure.record (error);
        }
        catch (const std::bad_alloc&)
        {
            failure.record (ConversionError (ExitStatus::OtherError, "out of memory"));
        }
        queue.close();
    }
}

void convertPdfToPng (const Options& options)
{
    const MupdfContext base (options.verbose);
    PdfDocument document (base, options.pdfPath);
    document.unlock (options.userPassword, options.ownerPassword);
    const int pageCount = document.pageCount();
    if (pageCount <= 0)
        throw ConversionError (ExitStatus::CannotReadPdf, "'" + options.pdfPath + "' has no pages");
    const PageRange range = pagesToRender (options, pageCount);

    const unsigned pagesInRange = static_cast<unsigned> (range.last - range.first + 1);
    const unsigned workerCount = std::clamp (std::thread::hardware_concurrency(), 1u, std::min (pagesInRange, maxWorkers));

    PageFiles files (options.pngRoot);
    FirstFailure failure;
    {
        BoundedQueue<PageContent> queue (workerCount);
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < workerCount; ++i)
            workers.emplace_back (runWorker, std::cref (base), std::ref (queue), std::cref (options), std::ref (files),
                                  std::ref (failure));
        readPages (document, range, queue, failure);
        for (std::thread& worker : workers)
            worker.join();
    }

    if (failure.happened())
    {
        files.removeWrittenPages();
        throw *failure.error();
    }
}
