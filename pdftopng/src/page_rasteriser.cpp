#include "page_rasteriser.h"

#include "conversion_error.h"

#include <cstdio>

namespace
{
    // A page larger than this (about 16000 pixels square, a box of 7700
    // points at 150 dpi) would take gigabytes: it is not drawn, and the
    // other pages still are. A page box misread as 200000 points gets here.
    constexpr double largestPagePixels = 256.0 * 1024 * 1024;
} // namespace

PageRasteriser::PageRasteriser (ThreadContext& threadContext, double dpi, bool gray)
    : context (threadContext.get())
    , messages (threadContext.messages())
    , scale (static_cast<float> (dpi / 72.0))
    , forceGray (gray)
{
}

RenderedPage PageRasteriser::render (const PageContent& page, DamagedImages& images)
{
    fz_context* ctx = context;
    RenderedPage rendered { PixmapHandle (nullptr, { ctx }), false };
    // A page without colour looks the same drawn in gray, pixel for pixel.
    const bool drawGray = forceGray || ! page.hasColour;
    fz_colorspace* colorspace = drawGray ? fz_device_gray (ctx) : fz_device_rgb (ctx);
    const fz_matrix transform = fz_scale (scale, scale);
    const fz_rect scaledBounds = fz_transform_rect (page.bounds, transform);
    const double width = static_cast<double> (scaledBounds.x1 - scaledBounds.x0);
    const double height = static_cast<double> (scaledBounds.y1 - scaledBounds.y0);
    if (width * height > largestPagePixels)
    {
        char reason[128];
        std::snprintf (reason, sizeof reason, "it is too large to draw: %.0f x %.0f pixels at %.0f dpi", width, height,
                       static_cast<double> (scale) * 72.0);
        throw ConversionError (ExitStatus::CannotReadPdf, reason);
    }
    const fz_irect pixelBounds = fz_round_rect (scaledBounds);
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
                       watchImageDamage (ctx, device.get(), messages, images);
                       fz_run_display_list (ctx, page.list.get(), device.get(), transform,
                                            fz_rect_from_irect (pixelBounds), &cookie);
                   });
        closeDevice (device.get(), page, cookie);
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

// A page whose reading was cut short may leave clips and groups open: what
// was drawn outside them is kept.
void PageRasteriser::closeDevice (fz_device* device, const PageContent& page, fz_cookie& cookie)
{
    try
    {
        callMupdf (context, [&] { fz_close_device (context, device); });
    }
    catch (const MupdfError& error)
    {
        if (! page.cutShort || error.isOutOfMemory())
            throw;
        ++cookie.errors;
    }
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
