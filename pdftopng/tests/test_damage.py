"""Damaged PDFs: every page that can be drawn is written, the status says
whether any had an error (5) or none did (0), and stderr names each damaged
page, in page order. Each kind of damage is a small PDF made here (see
damaged_pdfs.py); where mutool draws it, it writes as many pages."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

import damaged_pdfs
from converter_harness import (TIMEOUT, UNDER_WINE, converter_command, converter_environment, fixture, files_in,
                               page_names, run_converter)

CANNOT_READ_PDF, PAGES_DAMAGED = 1, 5
DAMAGED, NOT_DRAWN = "is damaged", "could not be drawn"
DAMAGE_LINE = re.compile(r"^pdftopng: page (\d+) (is damaged|could not be drawn): \S.*$")


def truncated(name, fraction):
    def make(path):
        with open(fixture(name), "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:int(len(data) * fraction)])
        return path
    return make


def garbled(name, fraction, length=200):
    """`length` bytes garbled from `fraction` of the file's size."""
    def make(path):
        with open(fixture(name), "rb") as f:
            data = bytearray(f.read())
        start = int(len(data) * fraction)
        for i in range(start, start + length):
            data[i] = (data[i] * 7 + 13) & 255
        with open(path, "wb") as f:
            f.write(bytes(data))
        return path
    return make


def in_stream(name, number, change):
    """The data of stream object `number` changed in its middle by
    change(data, middle)."""
    def make(path):
        with open(fixture(name), "rb") as f:
            data = bytearray(f.read())
        header = re.search(rb"\n%d 0 obj\s*<<[^>]*/Length (\d+)[^>]*>>\s*stream\r?\n" % number, data)
        change(data, header.end() + int(header.group(1)) // 2)
        with open(path, "wb") as f:
            f.write(bytes(data))
        return path
    return make


def flip_a_bit(data, at):
    data[at] ^= 0x10


def garble_200_bytes(data, at):
    for i in range(at, at + 200):
        data[i] = (data[i] * 7 + 13) & 255


# The lead sheet's music font (Emmentaler), which every page draws with.
LEAD_SHEET_MUSIC_FONT = 505


def encrypted(*options):
    return lambda path: damaged_pdfs.encrypted_with_qpdf(path, *options)


# name: (maker, status, pages written, {page: how it is damaged})
CASES = {
    # The file's structure: MuPDF's repair, or the rebuilt page tree,
    # finds every page whole.
    "wrong xref offsets, font without descriptor": (damaged_pdfs.wrong_offsets_font_without_descriptor, 0, [1], {}),
    "one wrong offset, found while reading page 2": (damaged_pdfs.one_wrong_offset, 0, [1, 2, 3], {}),
    "no startxref": (damaged_pdfs.missing_startxref, 0, [1, 2], {}),
    # A font MuPDF cannot load: its codes are drawn in a stand-in font.
    "wrong xref offsets, CID font without descriptor": (damaged_pdfs.wrong_offsets_cid_font_without_descriptor, 5, [1],
                                                        {1: DAMAGED}),
    "xref chain that loops": (damaged_pdfs.xref_chain_loop, 0, [1, 2], {}),
    # The file is read anew from its objects: every page, page 1 as updated.
    "appended xref table whose /Prev names itself": (damaged_pdfs.update_whose_table_names_itself, 0,
                                                     list(range(1, 11)), {}),
    "no trailer at all": (damaged_pdfs.no_trailer, 0, [1, 2], {}),
    "trailer names a page as root": (damaged_pdfs.trailer_root_is_no_catalog, 0, [1, 2, 3], {}),
    "trailer without root": (damaged_pdfs.trailer_without_root, 0, [1, 2, 3], {}),
    "page tree lost": (damaged_pdfs.page_tree_lost, 0, [1, 2], {}),
    # The order comes from the tree that is left, whatever the objects' order;
    # a page that no tree lists (deleted) is not added.
    "page tree lost, pages out of object order, a deleted page": (
        damaged_pdfs.page_tree_lost_with_pages_out_of_order, 0, [1, 2, 3], {}),
    "page count unreadable, pages out of object order": (damaged_pdfs.page_count_unreadable, 0, [1, 2, 3], {}),
    # The kids that a lost node's bytes list, before its damage.
    "kids array never closed, pages out of object order": (damaged_pdfs.kids_never_closed, 0, [1, 2, 3], {}),
    "kids array never closed at the end of its object": (damaged_pdfs.kids_never_closed_at_end_of_object, 0,
                                                         [1, 2, 3], {}),
    "cut before the catalog": (damaged_pdfs.cut_before_catalog, 0, [1, 2], {}),
    # The pages that the tree reaches, whatever it counts; a tree that loops ends.
    "page count too high": (damaged_pdfs.page_count_too_high, 0, [1, 2, 3], {}),
    "page count far too high": (damaged_pdfs.page_count_far_too_high, 0, [1, 2], {}),
    "page count in the billions over one page": (lambda path: damaged_pdfs.page_count_far_too_high(path, 1, 1410065407),
                                                 0, [1], {}),
    "page tree that lists itself": (lambda path: damaged_pdfs.page_tree_that_loops(path, True), 0, [1, 2], {}),
    "page tree that loops": (lambda path: damaged_pdfs.page_tree_that_loops(path, False), 0, [1, 2], {}),
    # A lost node keeps its pages' places (its parent counts them), and they
    # cannot be drawn.
    "page tree node lost": (damaged_pdfs.page_tree_node_lost, 5, [3, 4], {1: NOT_DRAWN, 2: NOT_DRAWN}),
    # No tree at all, only page objects: their order is a guess.
    "page tree without kids": (damaged_pdfs.page_tree_without_kids, 5, [1, 2, 3],
                               {1: DAMAGED, 2: DAMAGED, 3: DAMAGED}),
    # The pages: drawn as far as they go, and named.
    "truncated JPEG": (damaged_pdfs.truncated_jpeg, 5, [1, 2, 3], {2: DAMAGED}),
    "JPEG with a damaged header": (damaged_pdfs.corrupt_jpeg, 5, [1, 2, 3], {2: DAMAGED}),
    "damaged inline image": (damaged_pdfs.damaged_inline_image, 5, [1, 2], {2: DAMAGED}),
    "content stream syntax error": (damaged_pdfs.content_syntax_error, 5, [1, 2], {2: DAMAGED}),
    # A broken object costs only itself: what is drawn before and after it stays.
    "image of width 0": (damaged_pdfs.image_of_width_zero, 5, [1, 2, 3], {2: DAMAGED}),
    "JPEG 2000 image that cannot be decoded": (damaged_pdfs.undecodable_jpx_image, 5, [1, 2, 3], {2: DAMAGED}),
    "type 3 glyph that draws itself": (damaged_pdfs.type3_glyph_that_draws_itself, 5, [1], {1: DAMAGED}),
    # Not damage: glyphs that MuPDF keeps as display lists, none reported
    # lost by the sanitized suite.
    "intact type 3 font of paths": (damaged_pdfs.type3_font_of_paths, 0, [1, 2, 3], {}),
    **{name: (make, 5, [1], {1: DAMAGED}) for name, make in damaged_pdfs.BROKEN_OBJECT_FIRST.items()},
    # Page boxes: a crop box that misses the media box gives way to it, as in
    # viewers; a media box that makes no sense gives US Letter, and says so.
    **{name: (make, 0, [1], {}) for name, make in damaged_pdfs.CROP_BOXES.items()},
    **{name: (make, 5, [1], {1: DAMAGED}) for name, make in damaged_pdfs.MEDIA_BOXES.items()},
    "missing resources": (damaged_pdfs.missing_resources, 5, [1, 2], {2: DAMAGED}),
    "unreadable resources": (damaged_pdfs.unreadable_resources, 5, [1, 2], {2: DAMAGED}),
    # MuPDF draws a page whose object is lost as an empty page.
    "page missing from the tree": (damaged_pdfs.page_missing_from_tree, 5, [1, 2, 3], {2: DAMAGED}),
    "font in the page tree": (damaged_pdfs.font_in_page_tree, 5, [1, 2, 3], {2: DAMAGED}),
    "lead sheet cut in half": (truncated("leadsheet.pdf", 0.5), 5, [1, 2, 3, 4],
                               {1: DAMAGED, 2: DAMAGED, 3: DAMAGED, 4: DAMAGED}),
    "lead sheet missing its last tenth": (truncated("leadsheet.pdf", 0.9), 5, [1, 2, 3, 4], {3: DAMAGED, 4: DAMAGED}),
    "score cut in half": (truncated("score.pdf", 0.5), 5, list(range(1, 42)), {n: DAMAGED for n in range(18, 42)}),
    "lead sheet with a garbled stream": (garbled("leadsheet.pdf", 0.2), 5, [1, 2, 3, 4], {1: DAMAGED}),
    # A font or image that MuPDF keeps after the first page loaded it: every
    # page drawn with it is named.
    "lead sheet with a flipped bit in its music font": (
        in_stream("leadsheet.pdf", LEAD_SHEET_MUSIC_FONT, flip_a_bit), 5, [1, 2, 3, 4],
        {1: DAMAGED, 2: DAMAGED, 3: DAMAGED, 4: DAMAGED}),
    "lead sheet with its music font garbled": (
        in_stream("leadsheet.pdf", LEAD_SHEET_MUSIC_FONT, garble_200_bytes), 5, [1, 2, 3, 4],
        {1: DAMAGED, 2: DAMAGED, 3: DAMAGED, 4: DAMAGED}),
    "one broken font on every page": (damaged_pdfs.shared_broken_font, 5, [1, 2, 3],
                                      {1: DAMAGED, 2: DAMAGED, 3: DAMAGED}),
    "one truncated JPEG on every page": (damaged_pdfs.truncated_jpeg_on_every_page, 5, [1, 2, 3, 4],
                                         {1: DAMAGED, 2: DAMAGED, 3: DAMAGED, 4: DAMAGED}),
    # Each page's damage said in the same words.
    "each page with its own truncated JPEG": (damaged_pdfs.own_truncated_jpeg_on_each_page, 5, [1, 2, 3, 4],
                                              {1: DAMAGED, 2: DAMAGED, 3: DAMAGED, 4: DAMAGED}),
    # These bytes land in link annotations, which are not drawn.
    "score with garbled links": (garbled("score.pdf", 0.6), 0, list(range(1, 42)), {}),
    # Forms and encryption that needs no password to show the pages.
    "form with appearance streams": (damaged_pdfs.filled_form, 0, [1], {}),
    "empty user password, AES-256": (encrypted("256"), 0, [1, 2, 3], {}),
    "empty user password, AES-128": (encrypted("128", "--use-aes=y"), 0, [1, 2, 3], {}),
    "empty user password, RC4-128": (encrypted("128"), 0, [1, 2, 3], {}),
    "empty user password, RC4-40": (encrypted("40"), 0, [1, 2, 3], {}),
    "only the attachments encrypted": (damaged_pdfs.attachments_only_encrypted, 0, [1, 2], {}),
    # The empty password opens these as their owner, as in viewers.
    "empty owner password, AES-256": (damaged_pdfs.encrypted_with_empty_owner_password, 0, [1, 2, 3], {}),
    "empty owner password, AES-256 revision 5": (
        lambda path: damaged_pdfs.encrypted_with_empty_owner_password(path, "--force-R5"), 0, [1, 2, 3], {}),
}


# Where mutool writes another number of pages, and why.
MUTOOL_DIFFERS = {
    "page tree node lost": "mutool draws the lost node as one empty page, and the pages after it in its place",
    "image of width 0": "mutool stops at the page",
    "JPEG 2000 image that cannot be decoded": "mutool stops at the page",
    **dict.fromkeys(damaged_pdfs.BROKEN_OBJECT_FIRST, "mutool stops at the page"),
    "appended xref table whose /Prev names itself": "mutool reads the update's table alone, which lists no page tree",
}

# The rows whose intact parts pdftoppm draws (it gives no page where a kids
# array is closed by its dictionary's end, and pages of 1 x 1 and 150 x 1
# pixels for the media boxes left out): each of the converter's pages holds
# at least this share of the ink of pdftoppm's, at pdftoppm's page size.
INK_SHARE = 0.75
INK_ROWS = [*damaged_pdfs.BROKEN_OBJECT_FIRST, *damaged_pdfs.CROP_BOXES, "media box of zero size", "media box missing",
            "media box of names", "kids array never closed at the end of its object",
            "appended xref table whose /Prev names itself"]

# Where mutool from MuPDF 1.24 on (Debian 13 has 1.25) writes another number of pages than the
# converter, with either MuPDF, and than mutool 1.21 does: that number (None: it is not asked,
# since mutool would take too long), and why.
MUTOOL_1_24_DIFFERS = {
    **dict.fromkeys(["trailer names a page as root", "trailer without root", "page tree lost",
                     "page tree lost, pages out of object order, a deleted page",
                     "page count unreadable, pages out of object order", "cut before the catalog",
                     "page tree that lists itself", "page tree that loops", "page tree without kids",
                     "kids array never closed, pages out of object order",
                     "kids array never closed at the end of its object"],
                    (1, "its repair keeps only the first page where the page tree is broken")),
    "page count too high": (4, "it draws as many pages as the count claims, the missing one empty"),
    "page count far too high": (3, "it draws one page more than the tree holds, an empty one"),
    "page count in the billions over one page": (None, "it sets out to draw every page the count claims"),
}


def ink(image):
    """The share of the image's pixels darker than 200 of 255."""
    pixels = list(image.convert("L").getdata())
    return sum(1 for value in pixels if value < 200) / len(pixels)


def mutool_version():
    """mutool's MuPDF version as (major, minor)."""
    result = subprocess.run(["mutool", "-v"], capture_output=True, text=True, timeout=TIMEOUT)
    words = (result.stdout + result.stderr).split()
    return tuple(int(part) for part in words[-1].split(".")[:2])


def converter_mupdf_version():
    """The MuPDF version the converter is built on, as (major, minor)."""
    result = subprocess.run(converter_command("-v"), env=converter_environment(), capture_output=True, text=True,
                            timeout=TIMEOUT)
    version = re.search(r"built on MuPDF (\d+)\.(\d+)", result.stdout)
    return (int(version.group(1)), int(version.group(2)))


def mutool_page_count(pdf, folder):
    """How many pages mutool draws (it goes on past pages it cannot draw)."""
    subprocess.run(["mutool", "draw", "-q", "-r", "20", "-o", os.path.join(folder, "mutool-%d.png"), pdf],
                   capture_output=True, timeout=TIMEOUT)
    return len(glob.glob(os.path.join(folder, "mutool-*.png")))


class DamageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pdftopng-test-")
        self.addCleanup(shutil.rmtree, self.folder)

    def output_folder(self):
        return tempfile.mkdtemp(dir=self.folder)

    def assert_damage_reported(self, result, damaged):
        lines = result.stderr.splitlines()
        page_lines = [line for line in lines if line.startswith("pdftopng: page ")]
        reported = {}
        for line in page_lines:
            match = DAMAGE_LINE.match(line)
            self.assertIsNotNone(match, line)
            reported[int(match.group(1))] = match.group(2)
        self.assertEqual(reported, damaged, result.stderr)
        self.assertEqual([int(DAMAGE_LINE.match(line).group(1)) for line in page_lines], sorted(damaged))
        # Only MuPDF's JPEG decoder may add lines of its own.
        self.assertEqual([line for line in lines if line.startswith("pdftopng: ") and line not in page_lines], [])

    def test_each_kind_of_damage(self):
        for name, (make, status, written, damaged) in CASES.items():
            with self.subTest(name):
                pdf = make(os.path.join(self.folder, re.sub(r"\W+", "-", name) + ".pdf"))
                output = self.output_folder()
                root = os.path.join(output, "page")
                result = run_converter(pdf, root)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(files_in(output), page_names(root, written))
                self.assert_damage_reported(result, damaged)
                expected_of_mutool = len(written)
                if name in MUTOOL_1_24_DIFFERS and mutool_version() >= (1, 24):
                    expected_of_mutool = MUTOOL_1_24_DIFFERS[name][0]
                    if expected_of_mutool is None:
                        continue
                drawn_by_mutool = mutool_page_count(pdf, self.output_folder())
                if drawn_by_mutool and name not in MUTOOL_DIFFERS:
                    self.assertEqual(expected_of_mutool, drawn_by_mutool)

    def test_intact_parts_hold_pdftoppms_ink(self):
        for name in INK_ROWS:
            with self.subTest(name):
                make = CASES[name][0]
                pdf = make(os.path.join(self.folder, re.sub(r"\W+", "-", name) + ".pdf"))
                ours, theirs = self.output_folder(), self.output_folder()
                result = run_converter("-r", "36", pdf, os.path.join(ours, "page"))
                self.assertEqual(result.returncode, CASES[name][1], result.stderr)
                subprocess.run(["pdftoppm", "-r", "36", "-png", pdf, os.path.join(theirs, "page")], check=True,
                               capture_output=True, timeout=TIMEOUT)
                self.assertEqual(len(files_in(ours)), len(files_in(theirs)))
                for mine, its in zip(files_in(ours), files_in(theirs)):
                    with Image.open(os.path.join(ours, mine)) as page, \
                            Image.open(os.path.join(theirs, its)) as reference:
                        self.assertEqual(page.size, reference.size, mine)
                        self.assertGreater(ink(reference), 0.01, "pdftoppm draws the intact parts of " + its)
                        self.assertGreaterEqual(ink(page), INK_SHARE * ink(reference), mine)

    def test_shared_damage_is_named_on_every_page_whichever_thread_finds_it(self):
        # The workers draw the pages that share a damaged image or font in
        # every order, with every core kept busy.
        for _ in range(os.cpu_count() or 2):
            busy = subprocess.Popen([sys.executable, "-c", "while True: pass"])
            self.addCleanup(busy.wait, timeout=TIMEOUT)
            self.addCleanup(busy.kill)
        for make, pages in [(damaged_pdfs.truncated_jpeg_on_every_page, 4), (damaged_pdfs.shared_broken_font, 3)]:
            pdf = make(os.path.join(self.folder, make.__name__ + ".pdf"), pages)
            for run in range(5 if UNDER_WINE else 20):
                with self.subTest(make.__name__, run=run):
                    output = self.output_folder()
                    result = run_converter(pdf, os.path.join(output, "page"))
                    self.assertEqual(result.returncode, PAGES_DAMAGED, result.stderr)
                    self.assert_damage_reported(result, {n: DAMAGED for n in range(1, pages + 1)})

    def test_rebuilt_page_tree_keeps_the_pages_and_their_order(self):
        reference = self.output_folder()
        self.assertEqual(run_converter(damaged_pdfs.plain(os.path.join(self.folder, "plain.pdf")),
                                       os.path.join(reference, "page")).returncode, 0)
        for make, status in ((damaged_pdfs.trailer_root_is_no_catalog, 0),
                             (damaged_pdfs.page_tree_lost_with_pages_out_of_order, 0),
                             (damaged_pdfs.page_count_unreadable, 0),
                             (damaged_pdfs.kids_never_closed, 0),
                             (damaged_pdfs.kids_never_closed_at_end_of_object, 0),
                             (damaged_pdfs.page_tree_without_kids, PAGES_DAMAGED)):
            with self.subTest(make.__name__):
                output = self.output_folder()
                result = run_converter(make(os.path.join(self.folder, make.__name__ + ".pdf")),
                                       os.path.join(output, "page"))
                self.assertEqual(result.returncode, status, result.stderr)
                for name in files_in(reference):
                    with open(os.path.join(reference, name), "rb") as a, open(os.path.join(output, name), "rb") as b:
                        self.assertEqual(a.read(), b.read(), name)

    def test_quiet_damaged_run_prints_nothing(self):
        output = self.output_folder()
        result = run_converter("-q", damaged_pdfs.content_syntax_error(os.path.join(self.folder, "syntax.pdf")),
                               os.path.join(output, "page"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (PAGES_DAMAGED, "", ""))
        self.assertEqual(len(files_in(output)), 2)

    def test_page_not_drawn_leaves_no_earlier_image_under_its_name(self):
        output = self.output_folder()
        root = os.path.join(output, "page")
        for name in page_names(root, [1, 2, 3, 4]):
            with open(os.path.join(output, name), "wb") as f:
                f.write(b"an earlier run's page")
        result = run_converter(damaged_pdfs.page_tree_node_lost(os.path.join(self.folder, "four.pdf")), root)
        self.assertEqual(result.returncode, PAGES_DAMAGED, result.stderr)
        self.assertEqual(files_in(output), page_names(root, [3, 4]))
        with open(os.path.join(output, page_names(root, [3])[0]), "rb") as f:
            self.assertTrue(f.read().startswith(b"\x89PNG"))

    def test_oversized_page_is_not_drawn_and_the_others_are(self):
        # Past about 256 million pixels: mutool would try to draw them.
        for width, height in [(200000, 200000), (612, 113000)]:
            with self.subTest(size=(width, height)):
                output = self.output_folder()
                root = os.path.join(output, "page")
                result = run_converter(damaged_pdfs.page_of_size(os.path.join(self.folder, "large.pdf"), width, height),
                                       root)
                self.assertEqual(result.returncode, PAGES_DAMAGED, result.stderr)
                self.assertEqual(files_in(output), page_names(root, [1]))
                self.assert_damage_reported(result, {2: NOT_DRAWN})
                self.assertIn("too large", result.stderr)

    def test_no_page_drawn_is_a_failure(self):
        # No page in the tree; every page in it gone, or with nothing left to
        # draw (empty pictures would hold nothing of the PDF).
        for make in (damaged_pdfs.no_page_in_tree, damaged_pdfs.every_page_missing,
                     damaged_pdfs.every_page_missing_count_too_high, damaged_pdfs.cut_before_contents):
            with self.subTest(make.__name__):
                output = self.output_folder()
                result = run_converter(make(os.path.join(self.folder, "none.pdf")), os.path.join(output, "page"))
                self.assertEqual(result.returncode, CANNOT_READ_PDF, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertFalse(result.stderr.startswith("pdftopng: page "), result.stderr)
                self.assertEqual(files_in(output), [])

    def test_only_the_pages_asked_for_are_reported(self):
        output = self.output_folder()
        root = os.path.join(output, "page")
        pdf = damaged_pdfs.content_syntax_error(os.path.join(self.folder, "syntax.pdf"))
        result = run_converter("-f", "1", "-l", "1", pdf, root)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(files_in(output), page_names(root, [1]))

    def test_depth_limits_hold_on_the_workers_stacks(self):
        for name, (make, status, written, damaged) in DEEP_NESTING.items():
            with self.subTest(name):
                if name in MUPDF_1_25_DEEP_NESTING and converter_mupdf_version() >= (1, 25):
                    status, written, damaged = MUPDF_1_25_DEEP_NESTING[name][0]
                pdf = make(os.path.join(self.folder, re.sub(r"\W+", "-", name) + ".pdf"))
                output = self.output_folder()
                root = os.path.join(output, "page")
                limit = [] if UNDER_WINE else ["prlimit", "--stack=%d" % SMALL_STACK_LIMIT]
                result = subprocess.run(limit + converter_command(pdf, root), env=converter_environment(),
                                        capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(files_in(output), page_names(root, written))
                self.assert_damage_reported(result, damaged)


# Nesting far deeper than any real PDF: MuPDF's own depth limits stop it on the
# workers' stacks, which are their own size whatever the shell's limit is.
# name: (maker, status, pages written, {page: how it is damaged})
DEEP_NESTING = {
    "arrays nested in a content stream": (damaged_pdfs.deeply_nested_arrays_in_content, 5, [1, 2], {2: DAMAGED}),
    "arrays nested in a page object": (damaged_pdfs.deeply_nested_arrays_in_page, 5, [1, 2], {2: DAMAGED}),
    "dictionaries nested in a page object": (damaged_pdfs.deeply_nested_dictionaries_in_page, 5, [1, 2],
                                             {2: DAMAGED}),
    "forms drawing forms": (damaged_pdfs.deeply_nested_forms, 5, [1, 2], {2: DAMAGED}),
    "graphics states saved, never restored": (damaged_pdfs.deeply_nested_graphics_states, 0, [1, 2], {}),
    "a chain of page-tree nodes": (damaged_pdfs.deep_page_tree, 0, [1, 2], {}),
}
# Where the converter built on MuPDF 1.25 (Debian 13) gives another result than on 1.21, that
# result, and why.
MUPDF_1_25_DEEP_NESTING = {
    "graphics states saved, never restored": (
        (5, [1, 2], {2: DAMAGED}),
        "MuPDF stops at a depth of saved graphics states of its own ('too many nested graphics states') and "
        "draws the page as far as it got; 1.21 saves them all"),
}
# A stack limit far below the workers' stacks, which a thread of the system's
# default size would take (a converter that drew on such threads crashed on
# the nested forms).
SMALL_STACK_LIMIT = 256 * 1024


if __name__ == "__main__":
    unittest.main()
