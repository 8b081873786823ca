/*
 * Notes a loss on a page that draws an image found damaged in decoding, whichever thread decoded
 * it. watchImageDamage puts wrappers in place of the draw device's three image functions; each
 * remembers the image in hand, calls the saved function, then looks the image up in the shared
 * list. The loss callback adds the image in hand to that list.
 */
#include "damaged_images.h"

#include <algorithm>

DamagedImages::DamagedImages (fz_context* ctx)
    : context (ctx)
{
}

DamagedImages::~DamagedImages()
{
    // Gives back the one reference add() took for each image.
    for (fz_image* image : images)
        fz_drop_image (context, image);
}

void DamagedImages::add (fz_context* ctx, fz_image* image)
{
    std::lock_guard<std::mutex> lock (mutex);
    // A second loss in the same image takes no second reference, as the destructor drops one per
    // entry.
    if (std::find (images.begin(), images.end(), image) != images.end())
        return;
    images.push_back (fz_keep_image (ctx, image));
    any.store (true);
}

bool DamagedImages::contains (const fz_image* image) const
{
    // Until a first image is added, drawing threads skip the lock.
    if (! any.load())
        return false;
    std::lock_guard<std::mutex> lock (mutex);
    return std::find (images.begin(), images.end(), image) != images.end();
}

namespace
{
    // The draw device's own functions, called from ours. MuPDF calls them
    // on the thread that draws, so the state of a drawing is the thread's.
    struct ImageWatch
    {
        fz_context* ctx = nullptr;
        LibraryMessages* messages = nullptr;
        DamagedImages* images = nullptr;
        fz_image* imageBeingDrawn = nullptr;
        decltype (fz_device::fill_image) fillImage = nullptr;
        decltype (fz_device::fill_image_mask) fillImageMask = nullptr;
        decltype (fz_device::clip_image_mask) clipImageMask = nullptr;
    };

    thread_local ImageWatch watch;

    void drawingImage (fz_image* image)
    {
        watch.imageBeingDrawn = image;
    }

    void drewImage (fz_image* image)
    {
        watch.imageBeingDrawn = nullptr;
        // Looked up after the drawing, so that it finds an image this call has just added as well
        // as one another thread added earlier.
        if (watch.images->contains (image))
            watch.messages->notePageLoss ("an image on it is damaged");
    }

    void fillImage (fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, float alpha,
                    fz_color_params colorParams)
    {
        drawingImage (image);
        watch.fillImage (ctx, device, image, ctm, alpha, colorParams);
        drewImage (image);
    }

    void fillImageMask (fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, fz_colorspace* colorspace,
                        const float* colour, float alpha, fz_color_params colorParams)
    {
        drawingImage (image);
        watch.fillImageMask (ctx, device, image, ctm, colorspace, colour, alpha, colorParams);
        drewImage (image);
    }

    void clipImageMask (fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, fz_rect scissor)
    {
        drawingImage (image);
        watch.clipImageMask (ctx, device, image, ctm, scissor);
        drewImage (image);
    }
} // namespace

void watchImageDamage (fz_context* ctx, fz_device* drawDevice, LibraryMessages& messages, DamagedImages& images)
{
    // The device's functions are saved before they are replaced: saved afterwards, the wrappers
    // would call themselves.
    watch = { ctx, &messages, &images, nullptr, drawDevice->fill_image, drawDevice->fill_image_mask,
              drawDevice->clip_image_mask };
    drawDevice->fill_image = fillImage;
    drawDevice->fill_image_mask = fillImageMask;
    drawDevice->clip_image_mask = clipImageMask;
    messages.onPartLost (
        []
        {
            // A loss told outside an image drawing adds nothing to the list.
            if (watch.imageBeingDrawn != nullptr)
                watch.images->add (watch.ctx, watch.imageBeingDrawn);
        });
}
