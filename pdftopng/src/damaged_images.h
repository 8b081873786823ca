#pragma once

#include "mupdf_context.h"

#include <atomic>
#include <mutex>
#include <vector>

// The images that MuPDF found damaged as it decoded them. MuPDF keeps a
// decoded image in its store for every page that draws it, and tells of its
// damage only on the thread that decoded it: any page drawn with one is
// damaged, whichever thread decoded it first.
class DamagedImages
{
public:
    // `ctx` outlives this, and drops the images it keeps.
    explicit DamagedImages (fz_context* ctx);
    ~DamagedImages();
    DamagedImages (const DamagedImages&) = delete;
    DamagedImages& operator= (const DamagedImages&) = delete;

    // Keeps the image, so that no other image takes its address.
    void add (fz_context* ctx, fz_image* image);

    bool contains (const fz_image* image) const;

private:
    fz_context* context;
    mutable std::mutex mutex;
    std::vector<fz_image*> images;
    std::atomic<bool> any { false };
};

// Makes a draw device note, on the thread's messages, each page that draws
// an image in `images`, and add to them each image whose decoding tells of
// a loss. The note comes as MuPDF tells of the loss, before the decoded
// image is in the store for other pages. For the calling thread's device,
// until the next call.
void watchImageDamage (fz_context* ctx, fz_device* drawDevice, LibraryMessages& messages, DamagedImages& images);
