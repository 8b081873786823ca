#!/usr/bin/python3
"""Draws Cantaplex's application icon, its logo banner and its Windows icon file.

Run it from anywhere: it rewrites icon-256.png, icon-512.png, folionara.png,
Cantaplex.ico and the icon theme's hicolor/<size>x<size>/apps/cantaplex.png beside itself. Everything is drawn with cairo from the shapes
below, so two runs give the same files byte for byte.

    /usr/bin/python3 resources/make_images.py [--preview DIR]

--preview also writes the logo composited on the panel's grey at the size the
panel draws it, and the icon at small sizes, for a look before committing.
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))

# Colours, as 0..1 RGB triples.
ACCENT_TOP = (1.000, 0.659, 0.243)  # warm amber
ACCENT_BOTTOM = (0.910, 0.365, 0.176)  # burnt orange
ACCENT = (0.976, 0.541, 0.216)  # the logo's single-colour mark
PAPER = (1.0, 1.0, 1.0)
PAPER_FOLD = (0.992, 0.827, 0.659)  # the dog-ear, tinted by the accent
LOGO_TEXT = (0.941, 0.973, 1.0)  # aliceblue, like the panel's separator line
PANEL_GREY = (54 / 255, 54 / 255, 54 / 255)

WORDMARK = "Cantaplex"
WORDMARK_FONT_FAMILY = "DejaVu Sans"

LOGO_SIZE = (409, 72)
# How much bolder the notes' stems and beam are drawn at the small icon sizes.
SMALL_ICON_WEIGHT = {16: 1.7, 22: 1.5, 24: 1.45, 32: 1.35, 48: 1.2}
# The sizes desktops look for in the hicolor icon theme (the Linux package installs them).
THEME_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
THEME_ICON_NAME = "cantaplex"
PIXELS_PER_METRE = 11811  # 300 dpi


# --- PNG output ------------------------------------------------------------


def _png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def _straight_alpha_tables(bit_depth):
    """Per (alpha, premultiplied channel) byte strings of the straight channel.

    cairo keeps premultiplied 8-bit colour; PNG wants straight colour, and at
    16 bits the division keeps the precision that premultiplication left.
    """
    channel_max = (1 << bit_depth) - 1
    fmt = ">H" if bit_depth == 16 else ">B"
    colour = [struct.pack(fmt, 0)] * 256  # fully transparent: no colour
    for a in range(1, 256):
        for c in range(256):
            colour.append(struct.pack(fmt, min((c * channel_max + a // 2) // a, channel_max)))
    alpha = [struct.pack(fmt, a * channel_max // 255) for a in range(256)]
    return colour, alpha


def png_from_surface(surface, bit_depth=16):
    """Encodes a cairo ARGB32 surface as a non-interlaced RGBA PNG (colour type 6)
    with an sRGB chunk and a 300 dpi pHYs chunk."""
    surface.flush()
    width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = bytes(surface.get_data())
    colour, alpha = _straight_alpha_tables(bit_depth)
    little_endian = sys.byteorder == "little"
    rows = []
    for y in range(height):
        row = [b"\x00"]  # filter type 0: none
        base = y * stride
        for x in range(width):
            p = base + 4 * x
            if little_endian:
                b, g, r, a = data[p], data[p + 1], data[p + 2], data[p + 3]
            else:
                a, r, g, b = data[p], data[p + 1], data[p + 2], data[p + 3]
            row += (colour[a * 256 + r], colour[a * 256 + g], colour[a * 256 + b], alpha[a])
        rows.append(b"".join(row))
    header = struct.pack(">IIBBBBB", width, height, bit_depth, 6, 0, 0, 0)
    return b"".join(
        (
            b"\x89PNG\r\n\x1a\n",
            _png_chunk(b"IHDR", header),
            _png_chunk(b"sRGB", b"\x00"),  # perceptual rendering intent
            _png_chunk(b"pHYs", struct.pack(">IIB", PIXELS_PER_METRE, PIXELS_PER_METRE, 1)),
            _png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)),
            _png_chunk(b"IEND", b""),
        )
    )


def write_png(surface, path, bit_depth=16):
    with open(path, "wb") as f:
        f.write(png_from_surface(surface, bit_depth))


# --- The mark: a song sheet with a pair of beamed quavers -------------------
# Shapes are laid out in a unit square; callers scale and translate.


PAGE_LEFT, PAGE_RIGHT, PAGE_TOP, PAGE_BOTTOM = 0.16, 0.84, 0.04, 0.96
PAGE_FOLD = 0.22  # side of the dog-ear


def page_outline(ctx):
    """The sheet: a portrait page whose top right corner is folded down."""
    left, right, top, bottom, fold, radius = PAGE_LEFT, PAGE_RIGHT, PAGE_TOP, PAGE_BOTTOM, PAGE_FOLD, 0.07
    ctx.new_sub_path()
    ctx.move_to(left + radius, top)
    ctx.line_to(right - fold, top)
    ctx.line_to(right, top + fold)
    ctx.arc(right - radius, bottom - radius, radius, 0, math.pi / 2)
    ctx.arc(left + radius, bottom - radius, radius, math.pi / 2, math.pi)
    ctx.arc(left + radius, top + radius, radius, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def page_fold(ctx):
    """The dog-ear: the folded corner seen from the back, lying on the page."""
    right, top, fold = PAGE_RIGHT, PAGE_TOP, PAGE_FOLD
    ctx.new_sub_path()
    ctx.move_to(right - fold, top)
    ctx.line_to(right - fold, top + fold * 0.78)
    ctx.curve_to(right - fold, top + fold, right - fold, top + fold, right - fold * 0.78, top + fold)
    ctx.line_to(right, top + fold)
    ctx.close_path()


def _on_pixel_edge(ctx, x):
    """The nearest x in user space that falls on a boundary between pixels."""
    device_x, _ = ctx.user_to_device(x, 0)
    return ctx.device_to_user(round(device_x), 0)[0]


def _stem_on_pixels(ctx, left, width):
    """A stem's left edge and width moved onto whole pixels, at least one wide."""
    snapped_left = _on_pixel_edge(ctx, left)
    snapped_right = _on_pixel_edge(ctx, left + width)
    if snapped_right <= snapped_left:
        snapped_right = ctx.device_to_user(ctx.user_to_device(snapped_left, 0)[0] + 1, 0)[0]
    return snapped_left, snapped_right - snapped_left


def beamed_quavers(ctx, weight, snap_stems):
    """Two quavers joined by a slanted beam, centred on the page.

    weight thickens stems and beam for the small icon sizes, where a hairline
    would vanish; there snap_stems also puts the stems on whole pixels so they
    stay sharp.
    """
    head_rx, head_ry, tilt = 0.092, 0.066, math.radians(-22)
    heads = ((0.355, 0.735), (0.615, 0.675))
    beam_tops = (0.29, 0.23)
    stem_width = 0.036 * weight
    beam_height = 0.085 * weight
    stem_lefts = [cx + head_rx * 0.93 - stem_width for cx, _ in heads]
    if snap_stems:
        stems = [_stem_on_pixels(ctx, left, stem_width) for left in stem_lefts]
        stem_lefts = [left for left, _ in stems]
        stem_width = stems[0][1]

    for (cx, cy), stem_left, beam_top in zip(heads, stem_lefts, beam_tops):
        ctx.save()
        ctx.translate(cx, cy)
        ctx.rotate(tilt)
        ctx.scale(head_rx, head_ry)
        ctx.new_sub_path()
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.rectangle(stem_left, beam_top + beam_height / 2, stem_width, cy - beam_top - beam_height / 2)

    left, right = stem_lefts[0], stem_lefts[1] + stem_width
    ctx.move_to(left, beam_tops[0])
    ctx.line_to(right, beam_tops[1])
    ctx.line_to(right, beam_tops[1] + beam_height)
    ctx.line_to(left, beam_tops[0] + beam_height)
    ctx.close_path()


def draw_mark(ctx, paper, fold_colour, note_colour, weight=1.0, snap_stems=False):
    """Paints the page, its dog-ear and the notes. A note_colour of None cuts
    the notes out of the page, leaving whatever lies beneath."""
    ctx.push_group()
    ctx.set_source_rgb(*paper)
    page_outline(ctx)
    ctx.fill()
    ctx.set_source_rgb(*fold_colour)
    page_fold(ctx)
    ctx.fill()
    if note_colour is None:
        ctx.set_operator(cairo.OPERATOR_CLEAR)
    else:
        ctx.set_source_rgb(*note_colour)
    beamed_quavers(ctx, weight, snap_stems)
    ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint()


# --- The application icon -------------------------------------------------


def rounded_square(ctx, x, y, side, radius):
    ctx.new_sub_path()
    ctx.arc(x + side - radius, y + radius, radius, -math.pi / 2, 0)
    ctx.arc(x + side - radius, y + side - radius, radius, 0, math.pi / 2)
    ctx.arc(x + radius, y + side - radius, radius, math.pi / 2, math.pi)
    ctx.arc(x + radius, y + radius, radius, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def _page_box_on_pixels(side, height_share):
    """The page's pixel box at small sizes: whole pixels, centred, so its edges
    stay crisp instead of smearing across two pixel columns."""
    page_aspect = (PAGE_RIGHT - PAGE_LEFT) / (PAGE_BOTTOM - PAGE_TOP)
    height = round(side * height_share)
    height -= (side - height) % 2
    width = round(height * page_aspect)
    width -= (side - width) % 2
    return (side - width) // 2, (side - height) // 2, width, height


def draw_icon(size):
    """The mark on an amber rounded square. Small sizes get a tighter margin,
    a larger sheet on whole pixels and bolder notes so the picture survives at
    16 pixels."""
    small = size < 64
    margin = 0 if small else round(size * 0.04)
    side = size - 2 * margin
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)

    rounded_square(ctx, margin, margin, side, side * (0.19 if small else 0.22))
    gradient = cairo.LinearGradient(0, margin, 0, margin + side)
    gradient.add_color_stop_rgb(0, *ACCENT_TOP)
    gradient.add_color_stop_rgb(1, *ACCENT_BOTTOM)
    ctx.set_source(gradient)
    ctx.fill()

    if small:
        x, y, width, height = _page_box_on_pixels(side, 0.84 if size > 16 else 0.875)
        scale_x = width / (PAGE_RIGHT - PAGE_LEFT)
        scale_y = height / (PAGE_BOTTOM - PAGE_TOP)
        ctx.translate(x - PAGE_LEFT * scale_x, y - PAGE_TOP * scale_y)
        ctx.scale(scale_x, scale_y)
        draw_mark(ctx, PAPER, PAPER_FOLD, ACCENT_BOTTOM, SMALL_ICON_WEIGHT[size], snap_stems=True)
        return surface

    mark_side = side * 0.72
    ctx.translate(margin + (side - mark_side) / 2, margin + (side - mark_side) / 2)
    ctx.scale(mark_side, mark_side)
    # A soft shadow lifts the sheet off the square.
    for drop in (0.042, 0.035, 0.028, 0.021, 0.014, 0.007):
        ctx.save()
        ctx.translate(0, drop)
        page_outline(ctx)
        ctx.restore()
        ctx.set_source_rgba(0.35, 0.10, 0.0, 0.06)
        ctx.fill()
    draw_mark(ctx, PAPER, PAPER_FOLD, ACCENT_BOTTOM)
    return surface


# --- The logo banner ------------------------------------------------------


def require_font(family):
    """fontconfig quietly substitutes a missing family; refuse instead, so the
    logo never changes because a font package is absent."""
    found = subprocess.run(
        ["fc-match", "--format=%{family[0]}", family + ":bold"],
        check=True,
        capture_output=True,
        text=True,
        timeout=30,
    ).stdout
    if found != family:
        sys.exit(f"make_images.py: font '{family}' is not installed (fontconfig offers '{found}')")


def draw_logo():
    """The orange sheet with its notes cut out, then the name in light bold
    letters, on a transparent background for the dark panel."""
    width, height = LOGO_SIZE
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    ctx = cairo.Context(surface)

    options = cairo.FontOptions()
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    ctx.set_font_options(options)
    ctx.select_font_face(WORDMARK_FONT_FAMILY, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)

    mark_side = 72.0
    page_width = (PAGE_RIGHT - PAGE_LEFT) * mark_side
    gap = 16.0
    ctx.set_font_size(50)
    text = ctx.text_extents(WORDMARK)
    cap_height = -ctx.text_extents("C").y_bearing
    # Centre what is drawn, not the boxes around it: the sheet is narrower
    # than its square and the letters start a little after their origin.
    page_left = (width - (page_width + gap + text.width)) / 2

    ctx.save()
    ctx.translate(page_left - PAGE_LEFT * mark_side, (height - mark_side) / 2)
    ctx.scale(mark_side, mark_side)
    draw_mark(ctx, ACCENT, PAPER_FOLD, None, weight=1.1)
    ctx.restore()

    ctx.move_to(page_left + page_width + gap - text.x_bearing, (height + cap_height) / 2)
    ctx.text_path(WORDMARK)
    ctx.set_source_rgb(*LOGO_TEXT)
    ctx.fill()
    return surface


# --- The Windows icon file --------------------------------------------------


def write_windows_icon(path):
    """16, 32 and 48 pixel images as 32-bit bitmaps with alpha, 256 as PNG.

    icotool reads the bit depth of a raw PNG from the wrong place when the
    PNG has 16 bits per channel, so these inputs are written at 8 bits.
    """
    with tempfile.TemporaryDirectory() as scratch:
        bitmaps = []
        for size in (16, 32, 48):
            bitmaps.append(os.path.join(scratch, f"icon-{size}.png"))
            write_png(draw_icon(size), bitmaps[-1], bit_depth=8)
        large = os.path.join(scratch, "icon-256.png")
        write_png(draw_icon(256), large, bit_depth=8)
        subprocess.run(
            ["icotool", "--create", "--icon", "--bit-depth=32", "--output", path, *bitmaps, "--raw", large],
            check=True,
            timeout=60,
        )


def write_theme_icons(folder):
    """The icon at every size of the hicolor theme, 8 bits per channel."""
    for size in THEME_ICON_SIZES:
        apps = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(apps, exist_ok=True)
        write_png(draw_icon(size), os.path.join(apps, f"{THEME_ICON_NAME}.png"), bit_depth=8)


def write_previews(folder):
    """The logo on the panel's grey at 394 x 69 and the icon at 16, 32 and 48,
    magnified with visible pixels, for checking by eye."""
    os.makedirs(folder, exist_ok=True)
    panel = cairo.ImageSurface(cairo.FORMAT_ARGB32, 394 + 40, 69 + 40)
    ctx = cairo.Context(panel)
    ctx.set_source_rgb(*PANEL_GREY)
    ctx.paint()
    ctx.save()
    ctx.translate(20, 20)
    ctx.scale(394 / LOGO_SIZE[0], 69 / LOGO_SIZE[1])
    ctx.set_source_surface(draw_logo(), 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint()
    ctx.restore()
    ctx.set_source_rgb(*LOGO_TEXT)  # the panel's separator line
    ctx.rectangle(20, 20 + 69 + 6, 394, 1)
    ctx.fill()
    panel.write_to_png(os.path.join(folder, "logo-on-panel.png"))

    for size in (16, 32, 48):
        zoom = 8
        big = cairo.ImageSurface(cairo.FORMAT_ARGB32, 2 * size * zoom, size * zoom)
        ctx = cairo.Context(big)
        for i, background in enumerate(((1, 1, 1), PANEL_GREY)):
            ctx.set_source_rgb(*background)
            ctx.rectangle(i * size * zoom, 0, size * zoom, size * zoom)
            ctx.fill()
            ctx.save()
            ctx.translate(i * size * zoom, 0)
            ctx.scale(zoom, zoom)
            ctx.set_source_surface(draw_icon(size), 0, 0)
            ctx.get_source().set_filter(cairo.FILTER_NEAREST)
            ctx.paint()
            ctx.restore()
        big.write_to_png(os.path.join(folder, f"icon-{size}-zoomed.png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preview", metavar="DIR", help="also write previews into DIR")
    args = parser.parse_args()

    require_font(WORDMARK_FONT_FAMILY)
    write_png(draw_icon(256), os.path.join(HERE, "icon-256.png"))
    write_png(draw_icon(512), os.path.join(HERE, "icon-512.png"))
    write_png(draw_logo(), os.path.join(HERE, "folionara.png"))
    write_windows_icon(os.path.join(HERE, "Cantaplex.ico"))
    write_theme_icons(os.path.join(HERE, "hicolor"))
    if args.preview:
        write_previews(args.preview)


if __name__ == "__main__":
    main()
