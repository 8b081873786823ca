/*
 * Turns one image in memory into a complete PNG on an open stream. The pixels are first packed
 * into scanlines, then compressed in a single call, and only then does the first byte go out, so a
 * failed compression leaves the stream untouched. The chunk helpers add the framing and checksums,
 * and any short write surfaces as an exception that ends the file midway. The compressor and both
 * buffers are reused by the next call, so calls on one encoder must not overlap.
 */
#include "png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
    // Measured on a 41-page engraved score: level 5 files are 5 % smaller
    // than at levels 1 to 4 for 10 % more time; level 6 saves 1 % more for
    // 18 % more time. Each level beats zlib's level 3 on both counts.
    constexpr int compressionLevel = 5;

    // Readers join the data of successive IDAT chunks, so the cuts may fall anywhere: a stream of
    // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    constexpr size_t maxChunkData = 1u << 20;
    constexpr unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    constexpr unsigned char colourTypeGray = 0;
    constexpr unsigned char colourTypeRgb = 2;

    // Shifting gives PNG's byte order on any host: 1000 becomes 00 00 03 E8.
    void putBigEndian (unsigned char* out, uint32_t value)
    {
        out[0] = static_cast<unsigned char> (value >> 24);
        out[1] = static_cast<unsigned char> (value >> 16);
        out[2] = static_cast<unsigned char> (value >> 8);
        out[3] = static_cast<unsigned char> (value);
    }

    // The stream may buffer, so a full disk can show up only when the caller flushes or closes it;
    // neither happens here.
    void writeBytes (std::FILE* file, const void* data, size_t size)
    {
        if (size > 0 && std::fwrite (data, 1, size, file) != size)
            throw std::runtime_error (std::strerror (errno));
    }

    // A chunk: length, type, data, and the CRC of type and data.
    void writeChunk (std::FILE* file, const char type[4], const unsigned char* data, size_t size)
    {
        unsigned char head[8];
        // The length counts the data alone, not the type or the CRC.
        putBigEndian (head, static_cast<uint32_t> (size));
        std::memcpy (head + 4, type, 4);
        uint32_t checksum = libdeflate_crc32 (0, type, 4);
        if (size > 0) // given no data, libdeflate_crc32 restarts at 0
            checksum = libdeflate_crc32 (checksum, data, size);
        unsigned char crc[4];
        putBigEndian (crc, checksum);
        writeBytes (file, head, sizeof head);
        writeBytes (file, data, size);
        writeBytes (file, crc, sizeof crc);
    }
} // namespace

PngEncoder::PngEncoder()
    : compressor (libdeflate_alloc_compressor (compressionLevel))
{
    if (compressor == nullptr)
        throw std::bad_alloc();
}

PngEncoder::~PngEncoder()
{
    libdeflate_free_compressor (compressor);
}

void PngEncoder::write (std::FILE* file, const PngImage& image)
{
    const bool gray = image.writeGray;
    const size_t width = static_cast<size_t> (image.width);
    const size_t rowBytes = gray ? width : 3 * width;
    const size_t height = static_cast<size_t> (image.height);
    // One extra byte per row holds the filter type: 100 x 50 RGB pixels need 301 * 50 = 15050
    // bytes.
    rows.resize ((rowBytes + 1) * height);
    for (size_t y = 0; y < height; ++y)
    {
        // Stepping by the stride skips any padding at the end of a source row.
        const unsigned char* source = image.samples + y * static_cast<size_t> (image.stride);
        unsigned char* row = rows.data() + y * (rowBytes + 1);
        row[0] = 0; // filter type: none
        // The plain copy needs source and output rows laid out alike: one component with
        // writeGray, or three without it.
        if (gray && image.components == 3)
            for (size_t x = 0; x < width; ++x)
                row[1 + x] = source[3 * x];
        else
            std::memcpy (row + 1, source, rowBytes);
    }

    // With room for the worst case, the output cannot run out of space; the bytes past
    // compressedSize are not part of the stream.
    compressed.resize (libdeflate_zlib_compress_bound (compressor, rows.size()));
    const size_t compressedSize =
        libdeflate_zlib_compress (compressor, rows.data(), rows.size(), compressed.data(), compressed.size());
    if (compressedSize == 0)
        throw std::runtime_error ("cannot compress the image");

    unsigned char header[13];
    putBigEndian (header, static_cast<uint32_t> (image.width));
    putBigEndian (header + 4, static_cast<uint32_t> (image.height));
    header[8] = 8; // bits per sample
    header[9] = gray ? colourTypeGray : colourTypeRgb;
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, here always "none"
    header[12] = 0; // not interlaced

    unsigned char resolution[9];
    // PNG stores whole pixels per metre, so 300 dpi becomes 11811.02, rounded to 11811.
    const auto pixelsPerMetre = static_cast<uint32_t> (std::lround (image.dpi / 0.0254));
    putBigEndian (resolution, pixelsPerMetre);
    putBigEndian (resolution + 4, pixelsPerMetre);
    resolution[8] = 1; // unit: metre

    // PNG fixes this order: signature, IHDR first, pHYs ahead of the image data, IEND last.
    writeBytes (file, signature, sizeof signature);
    writeChunk (file, "IHDR", header, sizeof header);
    writeChunk (file, "pHYs", resolution, sizeof resolution);
    // Several IDAT chunks, since one may not exceed 2^31 - 1 bytes.
    for (size_t offset = 0; offset < compressedSize; offset += maxChunkData)
        writeChunk (file, "IDAT", compressed.data() + offset, std::min (maxChunkData, compressedSize - offset));
    writeChunk (file, "IEND", nullptr, 0);
}
