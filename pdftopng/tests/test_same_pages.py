"""The Windows converter draws a page as the Linux one does, fonts the PDF
does not carry included: non-embedded Japanese (a Type0 font with the
UniJIS-UCS2-H CMap, Adobe-Japan1, no font file), Cyrillic and Greek by glyph
name, and the base 14 fonts. MuPDF draws them with its built-in fonts and
CMaps, which the Windows build must have as Debian's Linux library has them.

Run with PDFTOPNG naming the Windows converter (under Wine) and
PDFTOPNG_LINUX the Linux one; the font comparison with PDFTOPNG_LINUX_MUPDF
and PDFTOPNG_WINDOWS_MUPDF naming the two MuPDF libraries."""
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image, ImageChops

from converter_harness import TIMEOUT, UNDER_WINE, run_converter

LINUX_CONVERTER = os.environ.get("PDFTOPNG_LINUX", "")
LINUX_MUPDF = os.environ.get("PDFTOPNG_LINUX_MUPDF", "")
WINDOWS_MUPDF = os.environ.get("PDFTOPNG_WINDOWS_MUPDF", "")
FONT_SUFFIXES = (".ttf.o", ".otf.o", ".cff.o", ".ttc.o")
PAGE_WIDTH, PAGE_HEIGHT = 420, 300  # points
DPI = 150

# "あいう日本語" in UCS-2, as the UniJIS-UCS2-H CMap reads it.
JAPANESE = "<304230443046 65E5672C8A9E>"
JAPANESE_SIZE, JAPANESE_BASELINE = 28, 250
# Glyph names at codes 128 and up of a simple font's encoding, and the codes that show them.
CYRILLIC = ["afii10033", "afii10082", "afii10074", "afii10067", "afii10070", "afii10084"]  # Привет
GREEK = ["Alpha", "lambda", "lambda", "eta", "lambda", "omicron", "upsilon", "iota", "alpha"]  # Αλληλουια


def codes(count):
    return "<" + "".join("%02X" % (128 + n) for n in range(count)) + ">"


def simple_font(base_font, glyph_names=None):
    if glyph_names is None:
        return "<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % base_font
    return ("<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding << /Type /Encoding "
            "/BaseEncoding /WinAnsiEncoding /Differences [128 %s] >> >>"
            % (base_font, " ".join("/" + name for name in glyph_names)))


JAPANESE_FONT = ("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-H "
                 "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 "
                 "/FontDescriptor << /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6 "
                 "/FontBBox [-437 -340 1147 1317] /ItalicAngle 0 /Ascent 1317 /Descent -349 "
                 "/CapHeight 742 /StemV 80 >> >>] >>")


def page_pdf(japanese_font):
    """A one-page PDF with a line in each script, none of its fonts embedded."""
    fonts = {
        "J": japanese_font,
        "C": simple_font("Times-Roman", CYRILLIC),
        "G": simple_font("Helvetica", GREEK),
        "H": simple_font("Helvetica"),
        "T": simple_font("Times-Bold"),
        "K": simple_font("Courier"),
        "S": simple_font("Symbol"),
        "Z": simple_font("ZapfDingbats"),
    }
    lines = [
        ("J", JAPANESE_SIZE, JAPANESE_BASELINE, JAPANESE),
        ("C", 22, 205, codes(len(CYRILLIC))),
        ("G", 22, 170, codes(len(GREEK))),
        ("H", 18, 135, "(Amazing Grace)"),
        ("T", 18, 105, "(How sweet the sound)"),
        ("K", 16, 75, "(G  D/F#  Em  C)"),
        ("S", 18, 45, "(abgdW)"),
        ("Z", 18, 15, "(3456)"),
    ]
    content = "".join("BT /%s %d Tf 20 %d Td %s Tj ET\n" % line for line in lines).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources << /Font << %s >> >> >>"
         % (PAGE_WIDTH, PAGE_HEIGHT, " ".join("/%s %s" % item for item in fonts.items()))).encode("ascii"),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(pdf)


def pixel_box(left, bottom, right, top):
    """A box in points from the page's lower left corner, in the image's pixels."""
    scale = DPI / 72.0
    return (int(left * scale), int((PAGE_HEIGHT - top) * scale),
            int(right * scale), int((PAGE_HEIGHT - bottom) * scale))


def ink(image):
    """How many pixels are not white."""
    return sum(1 for value in image.convert("L").getdata() if value < 250)


class SamePagesTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(UNDER_WINE and LINUX_CONVERTER, "PDFTOPNG must name the Windows converter, "
                        "PDFTOPNG_LINUX the Linux one")
        self.folder = tempfile.mkdtemp(prefix="pdftopng-same-pages-")
        self.addCleanup(shutil.rmtree, self.folder)

    def write_pdf(self, name, data):
        path = os.path.join(self.folder, name + ".pdf")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def render_on_linux(self, pdf, root_name):
        root = os.path.join(self.folder, root_name + "-linux")
        result = subprocess.run([LINUX_CONVERTER, pdf, root], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        return Image.open(root + "-000001.png").convert("RGB")

    def render_on_windows(self, pdf, root_name):
        root = os.path.join(self.folder, root_name + "-windows")
        result = run_converter(pdf, root)
        self.assertEqual(result.returncode, 0, result.stderr)
        return Image.open(root + "-000001.png").convert("RGB")

    def test_fonts_the_pdf_does_not_carry(self):
        pdf = self.write_pdf("scripts", page_pdf(JAPANESE_FONT))
        linux = self.render_on_linux(pdf, "scripts")
        windows = self.render_on_windows(pdf, "scripts")

        self.assertEqual(windows.size, linux.size)
        difference = ImageChops.difference(linux, windows)
        differing = sum(1 for pixel in difference.getdata() if pixel != (0, 0, 0))
        self.assertEqual(differing, 0, "%d pixels differ, within %s" % (differing, difference.getbbox()))

        # Identical pixels could still both be wrong: the Japanese line must not be what a
        # build without the CJK fonts draws, its codes' bytes in the serif font MuPDF
        # substitutes ("0B0D0Fe g,", pixel for pixel the same as with Times-Roman).
        latin = self.render_on_linux(self.write_pdf("latin", page_pdf(simple_font("Times-Roman"))), "latin")
        line = pixel_box(15, JAPANESE_BASELINE - 10, PAGE_WIDTH - 15, JAPANESE_BASELINE + JAPANESE_SIZE)
        self.assertGreater(ink(windows.crop(line)), 1000, "the Japanese line is blank")
        self.assertIsNotNone(ImageChops.difference(windows.crop(line), latin.crop(line)).getbbox(),
                             "the Japanese line is drawn as its codes in a Latin font")
        # Every other line has its glyphs.
        for bottom in (200, 165, 130, 100, 70, 40, 10):
            with self.subTest(line_at=bottom):
                self.assertGreater(ink(windows.crop(pixel_box(15, bottom, PAGE_WIDTH - 15, bottom + 20))), 200)


def built_in_fonts(library, tools_prefix, folder):
    """Font file name -> its bytes, for every font that a MuPDF library carries: one object
    file a font, the font in its data section between the symbols _binary_..._start and _end
    (the section itself may be padded)."""
    os.makedirs(folder)
    members = subprocess.run(["ar", "t", library], capture_output=True, text=True, check=True,
                             timeout=TIMEOUT).stdout.split()
    fonts = [member for member in members if member.endswith(FONT_SUFFIXES)]
    subprocess.run(["ar", "x", os.path.abspath(library), *fonts], cwd=folder, check=True, timeout=TIMEOUT)
    contents = {}
    for member in fonts:
        symbols = {}
        for line in subprocess.run([tools_prefix + "nm", member], cwd=folder, capture_output=True, text=True,
                                   check=True, timeout=TIMEOUT).stdout.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2].startswith("_binary_") and parts[2].endswith(("_start", "_end")):
                symbols[parts[2].rsplit("_", 1)[1]] = int(parts[0], 16)
        if set(symbols) != {"start", "end"}:
            contents[member[:-len(".o")]] = None  # not a font as MuPDF's own build embeds it
            continue
        data = os.path.join(folder, member + ".data")
        subprocess.run([tools_prefix + "objcopy", "-O", "binary", "-j", ".data", member, data], cwd=folder,
                       check=True, timeout=TIMEOUT)
        with open(data, "rb") as f:
            contents[member[:-len(".o")]] = f.read()[symbols["start"]:symbols["end"]]
    return contents


class SameFontsTest(unittest.TestCase):
    """The Windows MuPDF carries the fonts of Debian's Linux MuPDF, byte for byte."""

    def test_built_in_fonts(self):
        self.assertTrue(LINUX_MUPDF and WINDOWS_MUPDF, "PDFTOPNG_LINUX_MUPDF and PDFTOPNG_WINDOWS_MUPDF "
                        "must name the two libraries")
        folder = tempfile.mkdtemp(prefix="pdftopng-fonts-")
        self.addCleanup(shutil.rmtree, folder)
        linux = built_in_fonts(LINUX_MUPDF, "", os.path.join(folder, "linux"))
        windows = built_in_fonts(WINDOWS_MUPDF, "x86_64-w64-mingw32-", os.path.join(folder, "windows"))

        self.assertIn("SourceHanSerif-Regular.ttc", linux)
        self.assertEqual(sorted(windows), sorted(linux))
        different = [name for name in linux if windows[name] != linux[name]]
        self.assertEqual(different, [], "fonts with other contents")


if __name__ == "__main__":
    unittest.main()
