#include "page_rasteriser.h"

#include "conversion_error.h"

PageRasteriser::PageRasteriser (const ThreadContext& threadContext, double dpi, bool gray)
    : context (threadContext.get())
    , scale (static_cast<float> (dpi / 72.0))
    , forceGray (gray)
{
}

RenderedPage PageRasteriser::render (const PageContent& page)
{
    fz_context* ctx = context;
    RenderedPage rendered { PixmapHandle (nullptr, { ctx }), false };
    // A page without colour looks the same drawn in gray, pixel for pixel.
    const bool drawGray = forceGray || ! page.hasColour;
    fz_colorspace* colorspace = drawGray ? fz_device_gray (ctx) : fz_device_rgb (ctx);
    const fz_matrix transform = fz_scale (scale, scale);
    const fz_irect pixelBounds = fz_round_rect (fz_transform_rect (page.bounds, transform));
    const size_t pixelBytes = static_cast<size_t> (pixelBounds.x1 - pixelBounds.x0)
                              * static_cast<size_t> (pixelBounds.y1 - pixelBounds.y0)
                              * static_cast<size_t> (fz_colorspace_n (ctx, colorspace));
    if (pixels.size() < pixelBytes)
        pixels.resize (pixelBytes);

    fz_cookie cookie = {};
    try
    {
        DeviceHandle device (nullptr, { ctx });
        callMupdf (ctx,
                   [&]
                   {
                       rendered.pixmap.reset (
                           fz_new_pixmap_with_bbox_and_data (ctx, colorspace, pixelBounds, nullptr, 0, pixels.data()));
                       fz_clear_pixmap_with_value (ctx, rendered.pixmap.get(), 0xff);
                       device.reset (fz_new_draw_device (ctx, fz_identity, rendered.pixmap.get()));
                       fz_run_display_list (ctx, page.list.get(), device.get(), transform,
                                            fz_rect_from_irect (pixelBounds), &cookie);
                       fz_close_device (ctx, device.get());
                   });
    }
    catch (const MupdfError& error)
    {
        const ExitStatus status = error.isOutOfMemory() ? ExitStatus::OtherError : ExitStatus::CannotReadPdf;
        throw ConversionError (status, error.what());
    }
    rendered.errors = cookie.errors;

    fz_pixmap* pixmap = rendered.pixmap.get();
    // Colour on the page may still have ended up hidden or gray.
    rendered.grayOnly = drawGray
                        || isGrayOnly (fz_pixmap_samples (ctx, pixmap), fz_pixmap_width (ctx, pixmap),
                                       fz_pixmap_height (ctx, pixmap), fz_pixmap_stride (ctx, pixmap));
    return rendered;
}

bool isGrayOnly (const unsigned char* samples, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* pixel = samples + static_cast<ptrdiff_t> (y) * stride;
        // No early exit inside a row, so the compiler can vectorise it.
        unsigned difference = 0;
        for (int x = 0; x < width; ++x, pixel += 3)
            difference |= static_cast<unsigned> (pixel[0] ^ pixel[1]) | static_cast<unsigned> (pixel[1] ^ pixel[2]);
        if (difference != 0)
            return false;
    }
    return true;
}
