"""Reads the PNG and PNM files the tests compare, with the standard library only."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3}  # colour type: samples a pixel (gray, RGB)


class Image:
    def __init__(self, width, height, channels, pixels, info=None):
        self.width = width
        self.height = height
        self.channels = channels
        self.pixels = pixels  # bytes, rows top to bottom, no padding
        self.info = info or {}

    def gray(self):
        """The pixels as one byte each; RGB must be gray already (or use luma)."""
        if self.channels == 1:
            return self.pixels
        p = self.pixels
        return bytes((299 * r + 587 * g + 114 * b + 500) // 1000 for r, g, b in zip(p[0::3], p[1::3], p[2::3]))


def read_chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    chunks = []
    offset = 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in %r chunk" % kind)
        chunks.append((kind.decode("ascii"), body))
        offset += 12 + length
    return chunks


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    out = bytearray()
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind = raw[offset]
        row = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 255
        elif kind == 2:
            row = bytearray((x + y) & 255 for x, y in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + (left + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                upleft = previous[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + _paeth(left, previous[i], upleft)) & 255
        elif kind != 0:
            raise ValueError("unknown filter type %d" % kind)
        out += row
        previous = row
    return bytes(out)


def read_png(path):
    """Decodes an 8-bit, non-interlaced gray or RGB PNG, the kinds pdftopng writes."""
    with open(path, "rb") as f:
        chunks = read_chunks(f.read())
    names = [name for name, _ in chunks]
    if names[0] != "IHDR" or names[-1] != "IEND":
        raise ValueError("chunks out of order: %s" % names)
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth != 8 or colour not in CHANNELS or compression or filtering or interlace:
        raise ValueError("unexpected PNG format: depth %d colour type %d interlace %d" % (depth, colour, interlace))
    info = {"chunks": names, "colour_type": colour, "interlace": interlace}
    for name, body in chunks:
        if name == "pHYs":
            x, y, unit = struct.unpack(">IIB", body)
            info["pHYs"] = (x, y, unit)
    raw = zlib.decompress(b"".join(body for name, body in chunks if name == "IDAT"))
    channels = CHANNELS[colour]
    if len(raw) != (width * channels + 1) * height:
        raise ValueError("image data has the wrong size")
    return Image(width, height, channels, _unfilter(raw, width, height, channels), info)


def read_pnm(path):
    """Decodes a binary PGM (P5) or PPM (P6) with 8-bit samples."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    offset = 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        if data[offset:offset + 1] == b"#":
            offset = data.index(b"\n", offset)
            continue
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    offset += 1  # the single whitespace after the maximum value
    magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic not in (b"P5", b"P6") or maximum != 255:
        raise ValueError("unsupported PNM file")
    channels = 1 if magic == b"P5" else 3
    pixels = data[offset:offset + width * height * channels]
    return Image(width, height, channels, pixels)
