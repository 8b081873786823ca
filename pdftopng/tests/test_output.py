"""What pdftopng writes for good PDFs: names, sizes, format, pixels, options."""
import ctypes
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from PIL import Image

from converter_harness import (TIMEOUT, UNDER_WINE, converter_path, files_in, fixture, page_names,
                               page_sizes_in_points, run_converter)


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


GRAY, RGB = 0, 2  # PNG colour types
LANDLOCK_CREATE_RULESET = 444  # the system call's number on x86-64


def png_header(path):
    """(bit depth, colour type, interlace method) from the IHDR chunk: Pillow
    reads 16-bit RGB as 8-bit, so its modes alone would not tell."""
    with open(path, "rb") as f:
        start = f.read(29)
    if start[:8] != b"\x89PNG\r\n\x1a\n" or start[12:16] != b"IHDR":
        raise ValueError("%s does not start as a PNG file" % path)
    depth, colour, _, _, interlace = struct.unpack(">BBBBB", start[24:29])
    return depth, colour, interlace


def read_image(path):
    """A PNG of pdftopng's kind (8-bit, non-interlaced, gray or RGB) or a
    PNM, decoded by Pillow."""
    if path.endswith(".png"):
        depth, colour, interlace = png_header(path)
        if depth != 8 or colour not in (GRAY, RGB) or interlace:
            raise ValueError("%s: depth %d, colour type %d, interlace %d" % (path, depth, colour, interlace))
    image = Image.open(path)
    image.load()  # decodes every row now, checking each chunk's CRC
    return image


def gray_pixels(image):
    return image.convert("L").tobytes() if image.mode != "L" else image.tobytes()


def write_blank_pages(path, pages, inherited="", padding=0):
    """A PDF of blank pages, each with its own page dictionary entries (boxes,
    Rotate, UserUnit), under one page tree node whose entries they inherit;
    with `padding` bytes of a stream that no page uses."""
    kids = " ".join("%d 0 R" % (3 + i) for i in range(len(pages)))
    padding_number = 3 + len(pages)
    objects = [b"<< /Type /Catalog /Pages 2 0 R /Padding %d 0 R >>" % padding_number,
               b"<< /Type /Pages /Kids [%s] /Count %d %s >>" % (kids.encode(), len(pages), inherited.encode())]
    objects += [b"<< /Type /Page /Parent 2 0 R %s >>" % entries.encode() for entries in pages]
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (padding, b"%" * padding))
    out = bytearray(b"%PDF-1.6\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    start = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, start)
    with open(path, "wb") as f:
        f.write(out)


class TemporaryFolderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pdftopng-test-")
        self.addCleanup(shutil.rmtree, self.folder)

    def convert(self, pdf, *options, root_name="page"):
        root = os.path.join(self.folder, root_name)
        result = run_converter(*options, pdf, root)
        self.assertEqual(result.returncode, 0, result.stderr)
        return root


class PageFilesTest(TemporaryFolderTest):
    def test_one_file_per_page_named_in_page_order(self):
        for pdf, pages in [("leadsheet.pdf", 4), ("score.pdf", 41), ("chordchart.pdf", 2)]:
            with self.subTest(pdf=pdf):
                root = self.convert(fixture(pdf), root_name=pdf[:-4])
                names = [n for n in files_in(self.folder) if n.startswith(pdf[:-4] + "-")]
                self.assertEqual(names, page_names(root, range(1, pages + 1)))

    def test_pixel_size_is_page_size_times_resolution(self):
        for pdf, dpi in [("leadsheet.pdf", 150), ("score.pdf", 150), ("score.pdf", 72), ("chordchart.pdf", 200)]:
            with self.subTest(pdf=pdf, dpi=dpi):
                root = self.convert(fixture(pdf), "-r", dpi, "-l", 2, root_name="%s-%d" % (pdf[:-4], dpi))
                for number, (width, height) in sorted(page_sizes_in_points(fixture(pdf)).items())[:2]:
                    image = read_image(root + "-%06d.png" % number)
                    self.assertAlmostEqual(image.width, width * dpi / 72, delta=1)
                    self.assertAlmostEqual(image.height, height * dpi / 72, delta=1)

    def test_png_is_8_bit_non_interlaced_with_its_resolution(self):
        root = self.convert(fixture("chordchart.pdf"), "-r", 100, "-l", 1)
        path = root + "-000001.png"
        self.assertEqual(png_header(path), (8, GRAY, 0))
        # 100 dpi as 3937 pixels per metre, as Pillow reports it back
        self.assertEqual(read_image(path).info["dpi"], (3937 * 0.0254, 3937 * 0.0254))

    def test_paths_with_spaces_accents_and_shell_characters(self):
        # Folder and file names as users give them; on Windows the command
        # line's Unicode must reach the file system whole.
        cases = [
            ("Autumn Song (v2), \"live\" at Jo's $HOME – Ärger.final pages",
             "Autumn Song (v2), \"live\" at Jo's $HOME – Ärger.final"),
            ("Lieder ä 日本", "Grüße 日本"),
        ]
        for folder_name, song in cases:
            if UNDER_WINE:  # Windows allows no double quotes in file names
                folder_name, song = folder_name.replace('"', "'"), song.replace('"', "'")
            with self.subTest(song=song):
                subfolder = os.path.join(self.folder, folder_name)
                os.mkdir(subfolder)
                pdf = os.path.join(subfolder, song + ".pdf")
                shutil.copy(fixture("chordchart.pdf"), pdf)
                root = os.path.join(subfolder, song)
                result = run_converter(pdf, root)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(subfolder), sorted([song + ".pdf"] + page_names(root, [1, 2])))

    def test_success_prints_nothing(self):
        result = run_converter(fixture("chordchart.pdf"), os.path.join(self.folder, "page"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


class PixelsTest(TemporaryFolderTest):
    def test_page_looks_like_an_independent_rendering(self):
        # poppler draws the same page with other anti-aliasing: the mean
        # difference is about 6 levels for the right page and above 30 for
        # a wrong one (checked below, so the bound means something).
        root = self.convert(fixture("leadsheet.pdf"), "-l", 2)
        reference = os.path.join(self.folder, "reference")
        subprocess.run(["pdftoppm", "-r", "150", "-gray", "-l", "2", fixture("leadsheet.pdf"), reference],
                       check=True, timeout=TIMEOUT)
        ours = read_image(root + "-000001.png")
        same_page = read_image(reference + "-1.pgm")
        other_page = read_image(reference + "-2.pgm")
        self.assertEqual(ours.size, same_page.size)
        self.assertLess(mean_difference(gray_pixels(ours), gray_pixels(same_page)), 10)
        self.assertGreater(mean_difference(gray_pixels(ours), gray_pixels(other_page)), 20)

    def assert_same_as_mupdf_in_rgb(self, pdf, page, expect_colour):
        root = self.convert(fixture(pdf), "-f", page, "-l", page)
        ours = read_image(root + "-%06d.png" % page)
        reference = os.path.join(self.folder, "reference.ppm")
        subprocess.run(["mutool", "draw", "-q", "-r", "150", "-c", "rgb", "-o", reference, fixture(pdf), str(page)],
                       check=True, timeout=TIMEOUT, capture_output=True)
        rgb = read_image(reference).tobytes()
        self.assertEqual(ours.mode, "RGB" if expect_colour else "L")
        expected = rgb if expect_colour else rgb[0::3]
        self.assertTrue(ours.tobytes() == expected, "pixels differ from MuPDF's RGB rendering")

    def test_gray_page_is_stored_gray_without_losing_a_pixel(self):
        # hiddencolour.pdf paints colour and covers it: it is drawn in RGB
        # and found gray pixel by pixel; the others are drawn gray directly.
        for pdf, page in [("score.pdf", 7), ("scanned.pdf", 2), ("chordchart.pdf", 1), ("hiddencolour.pdf", 1)]:
            with self.subTest(pdf=pdf):
                self.assert_same_as_mupdf_in_rgb(pdf, page, expect_colour=False)

    def test_colour_page_stays_colour(self):
        self.assert_same_as_mupdf_in_rgb("colourpage.pdf", 1, expect_colour=True)

    def test_gray_option_makes_a_colour_page_gray(self):
        root = self.convert(fixture("colourpage.pdf"), "-gray")
        self.assertEqual(read_image(root + "-000001.png").mode, "L")


class PageRangeTest(TemporaryFolderTest):
    def test_first_and_last_page(self):
        cases = [
            (["-f", 2, "-l", 3], [2, 3]),
            (["-f", 3], [3, 4]),
            (["-l", 1], [1]),
            (["-f", 4, "-l", 4], [4]),
            (["-f", 0, "-l", 99], [1, 2, 3, 4]),  # clamped to the document
        ]
        for options, pages in cases:
            with self.subTest(options=options):
                folder = tempfile.mkdtemp(dir=self.folder)
                root = os.path.join(folder, "page")
                result = run_converter(*options, fixture("leadsheet.pdf"), root)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(folder), page_names(root, pages))


class CommandLineTest(TemporaryFolderTest):
    def test_verbose_lists_each_page_on_stdout(self):
        root = os.path.join(self.folder, "page")
        result = run_converter("-verbose", "-l", 2, fixture("colourpage.pdf"), root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["page 1: %s-000001.png (colour)" % converter_path(root)])

    def test_verbose_times_each_phase_on_stderr(self):
        root = os.path.join(self.folder, "page")
        result = run_converter("-verbose", fixture("leadsheet.pdf"), root)
        self.assertEqual(result.returncode, 0, result.stderr)
        phases = re.findall(r"^pdftopng: ([a-zA-Z ]+)[^:]*: [0-9.]+ ms$", result.stderr, re.MULTILINE)
        self.assertEqual(phases, ["open the PDF ", "size the pages while the first worker draws ",
                                  "draw and write the pages", "give the pages their names"])

    def test_verbose_names_the_largest_page_as_it_is_drawn(self):
        # The workers' memory is sized by the largest page, read from the page
        # objects without loading the pages: its size must be the one the page
        # is drawn at, for every way a page dictionary sets its size.
        cases = [
            ("media box inherited", "/MediaBox [0 0 300 200]", ["", "/MediaBox [0 0 100 100]"], (300, 200)),
            ("crop box cuts the media box", "",
             ["/MediaBox [0 0 2000 2000] /CropBox [50 50 150 200]", "/MediaBox [0 0 200 200]"], (200, 200)),
            ("rotation, inherited", "/Rotate 90", ["/MediaBox [0 0 300 100]", "/MediaBox [0 0 50 50]"], (100, 300)),
            ("user unit", "", ["/MediaBox [0 0 200 200]", "/MediaBox [0 0 100 100] /UserUnit 3"], (300, 300)),
        ]
        for name, inherited, pages, expected in cases:
            with self.subTest(name):
                folder = tempfile.mkdtemp(dir=self.folder)
                pdf = os.path.join(folder, "boxes.pdf")
                write_blank_pages(pdf, pages, inherited)
                result = run_converter("-verbose", pdf, os.path.join(folder, "page"))
                self.assertEqual(result.returncode, 0, result.stderr)
                largest = re.search(r"largest (\d+) x (\d+) pt", result.stderr)
                self.assertIsNotNone(largest, result.stderr)
                self.assertEqual((int(largest.group(1)), int(largest.group(2))), expected)
                drawn = max((Image.open(os.path.join(folder, name)).size for name in files_in(folder)
                             if name.endswith(".png")), key=lambda size: size[0] * size[1])
                for pixels, points in zip(drawn, expected):
                    self.assertAlmostEqual(pixels, points * 150 / 72, delta=1)

    def test_file_too_large_to_read_whole_is_streamed_alike(self):
        # Files up to 16 MB are read into memory in one go, larger ones streamed.
        pages = ["/MediaBox [0 0 200 100]", "/MediaBox [0 0 100 200] /Rotate 90"]
        written = []
        for padding in [0, 17 << 20]:
            with self.subTest(padding=padding):
                folder = tempfile.mkdtemp(dir=self.folder)
                pdf = os.path.join(folder, "padded.pdf")
                write_blank_pages(pdf, pages, padding=padding)
                result = run_converter(pdf, os.path.join(folder, "page"))
                self.assertEqual(result.returncode, 0, result.stderr)
                names = [name for name in files_in(folder) if name.endswith(".png")]
                self.assertEqual(len(names), 2)
                written.append([open(os.path.join(folder, name), "rb").read() for name in names])
        self.assertEqual(written[0], written[1])

    def test_pdf_in_a_folder_past_260_characters_opens(self):
        # Windows takes such a path only in the extended-length form, both when
        # the file is read whole and when MuPDF streams it (Wine takes either
        # form; the form itself is tested in windows_paths_test.cpp).
        for padding in [0, 17 << 20]:
            with self.subTest(padding=padding):
                folder = os.path.join(self.folder, "a" * 100, "b" * 100, "c" * 60 + str(padding))
                os.makedirs(folder)
                pdf = os.path.join(folder, "padded.pdf")
                self.assertGreater(len(converter_path(pdf)), 260)
                write_blank_pages(pdf, ["/MediaBox [0 0 200 100]"], padding=padding)
                root = os.path.join(folder, "page")
                result = run_converter(pdf, root)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_in(folder), sorted(["padded.pdf"] + page_names(root, [1])))

    def test_help_and_version(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "VERSION")) as f:
            version = f.readline().strip()
        for option, expected in [("-h", "Usage: pdftopng"), ("-v", "pdftopng %s, built on MuPDF " % version)]:
            with self.subTest(option=option):
                result = run_converter(option)
                self.assertEqual(result.returncode, 0)
                self.assertIn(expected, result.stdout)

    def test_version_names_the_protections_in_force(self):
        # Told by a process confined as a conversion is: what the system keeps.
        lines = run_converter("-v").stdout.splitlines()
        protections = lines[lines.index("Protections of a conversion here:") + 1:]
        self.assertTrue(protections)
        for line in protections:
            self.assertRegex(line, r"^  (in force|missing): \S")
        in_force = "\n".join(line for line in protections if line.startswith("  in force: "))
        if UNDER_WINE:
            # Windows does not narrow files; Wine accepts the job's limits and the
            # mitigation policies and keeps none of them, and nothing may claim them.
            self.assertIn("  missing: files: not narrowed on Windows", protections[-1])
            self.assertNotIn("job object", in_force)
            return
        with open("/proc/self/status") as status:
            kernel_filters = any(line.startswith("Seccomp:") for line in status)
        landlock_abi = ctypes.CDLL(None, use_errno=True).syscall(LANDLOCK_CREATE_RULESET, None, 0, 1)
        self.assertIn("no new privileges", in_force)
        if landlock_abi > 0:
            self.assertIn("Landlock ABI %d: files only in the output folder" % landlock_abi, in_force)
        if kernel_filters:
            self.assertIn("seccomp filter: no sockets, no programs started", in_force)

    def test_verbose_names_the_protections_of_the_conversion(self):
        result = run_converter("-verbose", "-l", 1, fixture("colourpage.pdf"), os.path.join(self.folder, "page"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"pdftopng: confined:\n(  (in force|missing): .+\n)+")

    def test_help_lists_every_exit_status(self):
        usage = run_converter("-h").stdout
        statuses = usage[usage.index("Exit status:"):]
        for status in [0, 1, 2, 3, 4, 5, 6, 99]:
            with self.subTest(status=status):
                self.assertRegex(statuses, r"(:|;)\s%d [a-z]" % status)


if __name__ == "__main__":
    unittest.main()
