#pragma once

#include "mupdf_allocator.h"

#include <cstdio>

struct libdeflate_compressor;

// Pixels to store in a PNG file. With writeGray set and 3 components, the
// pixels are known to be gray and only their first channel is stored.
struct PngImage
{
    const unsigned char* samples = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;     // bytes from one row to the next
    int components = 0; // 1 (gray) or 3 (RGB)
    bool writeGray = false;
    double dpi = 0.0;
};

// Writes 8-bit, non-interlaced PNG files with their resolution recorded.
// Encoding is most of the work of converting a page, so it favours speed:
// rows are stored unfiltered (anti-aliased notation compresses no better
// with filters) and deflated in one piece with libdeflate, which beats
// zlib on both speed and size. One encoder per thread: it keeps its
// buffers from page to page.
class PngEncoder
{
public:
    PngEncoder();
    ~PngEncoder();

    PngEncoder (const PngEncoder&) = delete;
    PngEncoder& operator= (const PngEncoder&) = delete;

    // Throws std::runtime_error when the file cannot be written.
    void write (std::FILE* file, const PngImage& image);

private:
    libdeflate_compressor* compressor;
    BoundedBytes rows;       // scanlines, each led by its filter byte
    BoundedBytes compressed; // the zlib stream of the image data
};
