"""Small PDFs with one kind of damage each, written byte by byte (or turned
out by qpdf from such a PDF), for the tests and the benchmark.

Each maker takes a path, writes the PDF there and returns the path. The
pages are plain: text in a base-14 font, so every renderer draws them alike.
"""
import hashlib
import io
import math
import os
import re
import struct
import subprocess
import zlib

from PIL import Image

SIZE = (300, 200)  # points: small pages draw fast


def text_content(text, y=100):
    return b"BT /F1 24 Tf 30 %d Td (%s) Tj ET" % (y, text.encode("latin-1"))


def page_text(number):
    return text_content("Page %d: G Em C D" % number)


FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


class Pdf:
    """Numbered objects, written out with a correct cross-reference table
    unless told how to get it wrong."""

    def __init__(self):
        self.objects = {}

    def add(self, body, number=None):
        number = number or max(self.objects, default=0) + 1
        self.objects[number] = body if isinstance(body, bytes) else body.encode("latin-1")
        return number

    def reserve(self):
        return self.add(b"null")

    def add_stream(self, dictionary, data, number=None):
        return self.add(("<< %s /Length %d >>\nstream\n" % (dictionary, len(data))).encode("latin-1") + data
                        + b"\nendstream", number)

    def add_pages(self, contents, resources="<< /Font << /F1 %d 0 R >> >>", extra=""):
        """One page per content stream; returns (catalog, [page numbers])."""
        font = self.add(FONT)
        tree = self.reserve()
        kids = []
        for content in contents:
            stream = self.add_stream("", content)
            page_resources = resources % font if "%d" in resources else resources
            kids.append(self.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R"
                                 " /Resources %s %s >>" % (tree, SIZE[0], SIZE[1], stream, page_resources, extra)))
        self.add("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids)),
                 tree)
        return self.add("<< /Type /Catalog /Pages %d 0 R >>" % tree), kids

    def bytes(self, trailer, offset_error=0, startxref=True, xref=True):
        """The file: `trailer` the trailer dictionary's entries; each offset
        in the table `offset_error` bytes off; no startxref or no table at
        all when told."""
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + self.objects[number] + b"\nendobj\n"
        size = max(self.objects) + 1
        table_offset = len(out)
        if xref:
            out += b"xref\n0 %d\n0000000000 65535 f \n" % size
            for number in range(1, size):
                if number in offsets:
                    out += b"%010d 00000 n \n" % (offsets[number] + offset_error)
                else:
                    out += b"0000000000 65535 f \n"
        out += b"trailer\n<< /Size %d %s >>\n" % (size, trailer.encode("latin-1"))
        if startxref:
            out += b"startxref\n%d\n" % table_offset
        out += b"%%EOF\n"
        return bytes(out)

    def save(self, path, trailer, **options):
        with open(path, "wb") as f:
            f.write(self.bytes(trailer, **options))
        return path


def plain(path, pages=3):
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in range(1, pages + 1)])
    return pdf.save(path, "/Root %d 0 R" % catalog)


# Structure ----------------------------------------------------------------

def wrong_offsets_font_without_descriptor(path):
    """Every offset in the table wrong, and text in a TrueType font that has
    neither a font file nor a descriptor (as old generators wrote Arial)."""
    pdf = Pdf()
    font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126"
                   " /Encoding /WinAnsiEncoding >>")
    catalog, _ = pdf.add_pages([page_text(1)], "<< /Font << /F1 %d 0 R >> >>" % font)
    return pdf.save(path, "/Root %d 0 R" % catalog, offset_error=7)


def wrong_offsets_cid_font_without_descriptor(path):
    """Every offset in the table wrong, and text in a CID font whose
    descendant has no descriptor: MuPDF cannot load it and draws the codes
    in a stand-in font."""
    pdf = Pdf()
    cid_font = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS"
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>")
    font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /UniJIS-UCS2-H"
                   " /DescendantFonts [%d 0 R] >>" % cid_font)
    content = page_text(1) + b" BT /F2 24 Tf 30 50 Td <304230443046> Tj ET"
    catalog, _ = pdf.add_pages([content], "<< /Font << /F1 %%d 0 R /F2 %d 0 R >> >>" % font)
    return pdf.save(path, "/Root %d 0 R" % catalog, offset_error=7)


def one_wrong_offset(path):
    """Only the offset of page 2's content is wrong: MuPDF finds out, and
    repairs the file, while reading that page."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2, 3)])
    data = pdf.bytes("/Root %d 0 R" % catalog)
    table = data.index(b"0000000000 65535 f \n", data.rindex(b"\nxref\n"))  # the entry of object 0
    entry = table + 20 * (kids[1] - 1)  # page 2's content comes just before it
    offset = int(data[entry:entry + 10]) + 5
    with open(path, "wb") as f:
        f.write(data[:entry] + b"%010d" % offset + data[entry + 10:])
    return path


def missing_startxref(path):
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in (1, 2)])
    return pdf.save(path, "/Root %d 0 R" % catalog, startxref=False)


def xref_chain_loop(path):
    """The trailer's /Prev leads back to the same table."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in (1, 2)])
    data = pdf.bytes("/Root %d 0 R" % catalog)
    table = data.rindex(b"\nxref\n") + 1
    data = data.replace(b"trailer\n<< ", b"trailer\n<< /Prev %d " % table)
    # The trailer grew: startxref still names the table, which has not moved.
    with open(path, "wb") as f:
        f.write(data)
    return path


def update_whose_table_names_itself(path, pages=10):
    """An update appended to the file (page 1's new content) whose table's
    /Prev names that table itself: the first table, which lists every other
    object, is never reached by the chain."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in range(1, pages + 1)])
    data = bytearray(pdf.bytes("/Root %d 0 R" % catalog))
    content_number = max(pdf.objects) + 1
    content = text_content("Page 1, updated")
    content_offset = len(data)
    data += b"%d 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (content_number, len(content), content)
    page_offset = len(data)
    page = re.sub(rb"/Contents \d+ 0 R", b"/Contents %d 0 R" % content_number, pdf.objects[kids[0]])
    data += b"%d 0 obj\n%s\nendobj\n" % (kids[0], page)
    table = len(data)
    data += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n%d 1\n%010d 00000 n \n" % (
        kids[0], page_offset, content_number, content_offset)
    data += b"trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        content_number + 1, catalog, table, table)
    with open(path, "wb") as f:
        f.write(bytes(data))
    return path


def no_trailer(path):
    """No table, no trailer, no startxref: only the objects."""
    pdf = Pdf()
    pdf.add_pages([page_text(n) for n in (1, 2)])
    data = pdf.bytes("")
    with open(path, "wb") as f:
        f.write(data[:data.index(b"xref\n")])
    return path


def trailer_root_is_no_catalog(path):
    """A correct table whose trailer names a page as the document's root:
    the catalog, untyped, is only found by its /Pages."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2, 3)])
    pdf.add(pdf.objects[catalog].replace(b"/Type /Catalog ", b""), catalog)
    return pdf.save(path, "/Root %d 0 R" % kids[0])


def trailer_without_root(path):
    """A correct table whose trailer names no root at all."""
    pdf = Pdf()
    pdf.add_pages([page_text(n) for n in (1, 2, 3)])
    return pdf.save(path, "")


def three_pages_with_tree_edited(path, edit):
    """Three plain pages whose page tree node edit(node, kids) rewrites."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2, 3)])
    tree = int(pdf.objects[catalog].split(b"/Pages ")[1].split()[0])
    pdf.add(edit(pdf.objects[tree], kids), tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def page_tree_without_kids(path):
    """The page tree node lost its /Kids (misspelt); /Count still says 3."""
    return three_pages_with_tree_edited(path, lambda node, kids: node.replace(b"/Kids", b"/Kidz"))


def page_tree_lost(path):
    """The catalog's /Pages names an object that is not there; the pages
    and their tree node are intact."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in (1, 2)])
    pdf.add("<< /Type /Catalog /Pages 99 0 R >>", catalog)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def page_missing_from_tree(path):
    """The tree's second kid is an object that does not exist."""
    return three_pages_with_tree_edited(path, lambda node, kids: node.replace(b"%d 0 R" % kids[1], b"99 0 R"))


def every_page_missing(path):
    """The page tree is whole but every kid is an object that does not exist,
    as in a download cut off after its page list."""
    def edit(node, kids):
        for missing, kid in enumerate(kids, start=97):
            node = node.replace(b"%d 0 R" % kid, b"%d 0 R" % missing)
        return node
    return three_pages_with_tree_edited(path, edit)


def page_count_too_high(path):
    """The page tree counts four pages and holds three."""
    return three_pages_with_tree_edited(path, lambda node, kids: node.replace(b"/Count 3", b"/Count 4"))


def font_in_page_tree(path):
    """The tree's second kid is the font, as damaged object numbers make it:
    MuPDF draws it as an empty page."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2, 3)])
    tree = int(pdf.objects[catalog].split(b"/Pages ")[1].split()[0])
    font = next(number for number, body in pdf.objects.items() if body == FONT.encode("latin-1"))
    pdf.add(pdf.objects[tree].replace(b"%d 0 R" % kids[1], b"%d 0 R" % font), tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def every_page_missing_count_too_high(path):
    """Every kid of the tree is an object that does not exist, and /Count
    says one page more."""
    every_page_missing(path)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(b"/Count 3", b"/Count 4"))
    return path


def cut_before_contents(path):
    """A download cut off after the page objects, before their contents
    (written last), with no table or trailer: the pages are there, nothing
    to draw on them."""
    pdf = Pdf()
    font = pdf.add(FONT)
    tree = pdf.reserve()
    catalog = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % tree)
    kids = [pdf.reserve() for _ in range(2)]
    contents = [pdf.add_stream("", page_text(n)) for n in (1, 2)]
    for kid, content in zip(kids, contents):
        pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << /Font << /F1 %d"
                " 0 R >> >> >>" % (tree, SIZE[0], SIZE[1], content, font), kid)
    pdf.add("<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 2 >>" % tuple(kids), tree)
    data = pdf.bytes("/Root %d 0 R" % catalog)
    with open(path, "wb") as f:
        f.write(data[:data.index(b"%d 0 obj" % contents[0])])
    return path


def page_count_far_too_high(path, pages=2, count=20000):
    """The page tree counts `count` pages and holds `pages`."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in range(1, pages + 1)])
    tree = int(pdf.objects[catalog].split(b"/Pages ")[1].split()[0])
    pdf.add(pdf.objects[tree].replace(b"/Count %d" % pages, b"/Count %d" % count), tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def reordered_pages(pdf, contents, tree):
    """Pages whose objects are numbered in another order than the tree
    lists them: page 1 last. Returns the page numbers in the tree's order."""
    font = pdf.add(FONT)
    kids = [pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << /Font << /F1"
                    " %d 0 R >> >> >>" % (tree, SIZE[0], SIZE[1], pdf.add_stream("", content), font))
            for content in contents]
    last = pdf.add(pdf.objects.pop(kids[0]), max(pdf.objects) + 1)
    return [last] + kids[1:]


def page_tree_lost_with_pages_out_of_order(path):
    """The catalog's /Pages names an object that is not there; the intact
    tree lists page 1 after the others in the file, and a page deleted by
    an incremental update is still among the objects."""
    pdf = Pdf()
    tree = pdf.reserve()
    kids = reordered_pages(pdf, [page_text(n) for n in (1, 2, 3)], tree)
    reordered_pages(pdf, [page_text(9)], tree)  # the deleted page
    pdf.add("<< /Type /Pages /Kids [%s] /Count 3 >>" % " ".join("%d 0 R" % k for k in kids), tree)
    catalog = pdf.add("<< /Type /Catalog /Pages 99 0 R >>")
    return pdf.save(path, "/Root %d 0 R" % catalog)


def page_count_unreadable(path):
    """The tree's /Count is a string; its /Kids, out of object order, are
    intact, and a deleted page is still among the objects."""
    pdf = Pdf()
    tree = pdf.reserve()
    kids = reordered_pages(pdf, [page_text(n) for n in (1, 2, 3)], tree)
    reordered_pages(pdf, [page_text(9)], tree)
    pdf.add("<< /Type /Pages /Kids [%s] /Count (three) >>" % " ".join("%d 0 R" % k for k in kids), tree)
    catalog = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def kids_never_closed(path, at_end_of_object=False):
    """The tree's /Kids array, out of object order, is never closed: its
    dictionary's /Count and end follow the last kid, or the array runs to
    the end of the object. A deleted page is still among the objects."""
    pdf = Pdf()
    tree = pdf.reserve()
    kids = reordered_pages(pdf, [page_text(n) for n in (1, 2, 3)], tree)
    reordered_pages(pdf, [page_text(9)], tree)
    listed = " ".join("%d 0 R" % k for k in kids)
    pdf.add("<< /Type /Pages /Count 3 /Kids [%s" % listed if at_end_of_object
            else "<< /Type /Pages /Kids [%s /Count 3 >>" % listed, tree)
    catalog = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def kids_never_closed_at_end_of_object(path):
    return kids_never_closed(path, at_end_of_object=True)


def page_tree_node_lost(path):
    """The root's kids are a node that is not there and a node with pages 3
    and 4; the root counts 4."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (3, 4)])
    root = int(pdf.objects[catalog].split(b"/Pages ")[1].split()[0])
    node = pdf.add(pdf.objects[root].replace(b"<< ", b"<< /Parent %d 0 R " % root))
    for kid in kids:
        pdf.add(pdf.objects[kid].replace(b"/Parent %d 0 R" % root, b"/Parent %d 0 R" % node), kid)
    pdf.add("<< /Type /Pages /Kids [98 0 R %d 0 R] /Count 4 >>" % node, root)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def page_tree_that_loops(path, through_itself):
    """The root lists itself first among its kids, or a node that lists the
    root; the pages carry no /Type (some writers leave it out), so only the
    tree tells them apart."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2)])
    root = int(pdf.objects[catalog].split(b"/Pages ")[1].split()[0])
    for kid in kids:
        pdf.add(pdf.objects[kid].replace(b"/Type /Page ", b""), kid)
    loop = root if through_itself else pdf.add("<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 1 >>" % (root, root))
    pdf.add(pdf.objects[root].replace(b"/Kids [", b"/Kids [%d 0 R " % loop), root)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def cut_before_catalog(path):
    """A download cut off before the catalog, the xref table and the
    trailer: the page tree and its pages are whole."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in (1, 2)])
    data = pdf.bytes("/Root %d 0 R" % catalog)
    with open(path, "wb") as f:
        f.write(data[:data.index(b"%d 0 obj" % catalog)])
    return path


def no_page_in_tree(path):
    """A page tree that counts two pages and has no kids, and no page
    object anywhere."""
    pdf = Pdf()
    tree = pdf.add("<< /Type /Pages /Kids [] /Count 2 >>")
    catalog = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % tree)
    return pdf.save(path, "/Root %d 0 R" % catalog)


# Pages --------------------------------------------------------------------

def jpeg_bytes(size=(120, 80)):
    image = Image.new("RGB", size)
    for x in range(size[0]):
        for y in range(size[1]):
            image.putpixel((x, y), (x * 2 % 256, y * 3 % 256, 128))
    buffer = io.BytesIO()
    image.save(buffer, "JPEG", quality=90)
    return buffer.getvalue()


def with_image_on_page_2(path, jpeg):
    pdf = Pdf()
    image = pdf.add_stream("/Type /XObject /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceRGB"
                           " /BitsPerComponent 8 /Filter /DCTDecode", jpeg)
    font = pdf.add(FONT)
    resources = "<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image)
    contents = [page_text(1), page_text(2) + b" q 120 0 0 80 150 20 cm /Im1 Do Q", page_text(3)]
    catalog, _ = pdf.add_pages(contents, resources)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def truncated_jpeg(path):
    jpeg = jpeg_bytes()
    return with_image_on_page_2(path, jpeg[:len(jpeg) // 2])


def corrupt_jpeg(path):
    """The Huffman tables garbled. (Garbled image data alone, libjpeg draws
    as garbage without telling MuPDF: that is not noticed.)"""
    jpeg = bytearray(jpeg_bytes())
    table = jpeg.index(b"\xff\xc4")
    jpeg[table + 4:table + 40] = b"\xff" * 36
    return with_image_on_page_2(path, bytes(jpeg))


def own_truncated_jpeg_on_each_page(path, pages=4):
    """Each page draws an image of its own, each cut off alike: MuPDF says
    the same warning for each."""
    jpeg = jpeg_bytes()
    jpeg = jpeg[:len(jpeg) // 2]
    pdf = Pdf()
    font = pdf.add(FONT)
    contents, resources = [], []
    for number in range(1, pages + 1):
        image = pdf.add_stream("/Type /XObject /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceRGB"
                               " /BitsPerComponent 8 /Filter /DCTDecode", jpeg)
        contents.append(page_text(number) + b" q 120 0 0 80 150 20 cm /Im1 Do Q")
        resources.append("/Resources << /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image))
    catalog, kids = pdf.add_pages(contents)
    for kid, page_resources in zip(kids, resources):
        pdf.add(re.sub(rb"/Resources << .*? >> >>", page_resources.encode("latin-1"), pdf.objects[kid]), kid)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def truncated_jpeg_on_every_page(path, pages=4):
    """One image, cut off, drawn on every page: MuPDF decodes it once and
    keeps it for the other pages, whichever thread decodes it first."""
    jpeg = jpeg_bytes()
    pdf = Pdf()
    image = pdf.add_stream("/Type /XObject /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceRGB"
                           " /BitsPerComponent 8 /Filter /DCTDecode", jpeg[:len(jpeg) // 2])
    font = pdf.add(FONT)
    resources = "<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image)
    catalog, _ = pdf.add_pages([page_text(n) + b" q 120 0 0 80 150 20 cm /Im1 Do Q" for n in range(1, pages + 1)],
                               resources)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def shared_broken_font(path, pages=3):
    """Every page's text is in one embedded TrueType font whose file is
    garbage: MuPDF loads it once, for the first page that uses it."""
    pdf = Pdf()
    font_file = pdf.add_stream("/Length1 64", bytes(range(64)))
    descriptor = pdf.add("<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontBBox [0 -200 1000 900]"
                         " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>"
                         % font_file)
    font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 32 /LastChar 126"
                   " /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % descriptor)
    catalog, _ = pdf.add_pages([page_text(n) for n in range(1, pages + 1)], "<< /Font << /F1 %d 0 R >> >>" % font)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def page_of_size(path, width, height):
    """A plain page, then one of the given size in points."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(n) for n in (1, 2)])
    pdf.add(pdf.objects[kids[1]].replace(b"/MediaBox [0 0 %d %d]" % SIZE, b"/MediaBox [0 0 %d %d]" % (width, height)),
            kids[1])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def damaged_inline_image(path):
    """An inline image whose data breaks off long before its size."""
    inline = b"q 100 0 0 50 20 20 cm BI /W 100 /H 50 /BPC 8 /CS /G /F /AHx ID 00ff00ff00ff EI Q"
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), page_text(2) + b"\n" + inline])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def image_between_lines(path, image_dictionary, data):
    """Page 2 draws an image between two lines of text."""
    pdf = Pdf()
    image = pdf.add_stream(image_dictionary, data)
    font = pdf.add(FONT)
    resources = "<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image)
    broken = text_content("Verse", 150) + b" q 120 0 0 80 150 20 cm /Im1 Do Q " + text_content("Chorus", 50)
    catalog, _ = pdf.add_pages([page_text(1), broken, page_text(3)], resources)
    return pdf.save(path, "/Root %d 0 R" % catalog)


def image_of_width_zero(path):
    return image_between_lines(path, "/Type /XObject /Subtype /Image /Width 0 /Height 80 /ColorSpace /DeviceGray"
                                     " /BitsPerComponent 8", bytes(100))


def undecodable_jpx_image(path):
    """A JPEG 2000 image whose signature is followed by garbage."""
    return image_between_lines(path, "/Type /XObject /Subtype /Image /Width 120 /Height 80 /Filter /JPXDecode",
                               b"\0\0\0\x0cjP  \r\n\x87\n" + b"\x55" * 200)


def type3_glyph_that_draws_itself(path):
    """A type 3 font whose glyph draws a form that shows the same glyph."""
    pdf = Pdf()
    glyph, font3, form = pdf.reserve(), pdf.reserve(), pdf.reserve()
    pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources << /Font << /T3 %d 0 R >> >>"
                   % font3, b"BT /T3 1 Tf (a) Tj ET", form)
    pdf.add_stream("", b"1000 0 d0 0 0 500 500 re f /X Do", glyph)
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs"
            " << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
            " /Widths [1000] /Resources << /XObject << /X %d 0 R >> >> >>" % (glyph, form), font3)
    content = page_text(1) + b" BT /T3 20 Tf 30 30 Td (a) Tj ET"
    catalog, _ = pdf.add_pages([content], "<< /Font << /F1 %%d 0 R /T3 %d 0 R >> >>" % font3)
    return pdf.save(path, "/Root %d 0 R" % catalog)


# One broken object drawn first on a one-page PDF, then an intact filled
# rectangle and a line of text: everything but the broken object is drawn.

WIDTH_0_IMAGE = ("<< /Type /XObject /Subtype /Image /Width 0 /Height 80 /ColorSpace /DeviceGray"
                 " /BitsPerComponent 8 /Length 100 >>\nstream\n" + "\0" * 100 + "\nendstream")
INTACT_AFTER = b" 0.3 g 30 20 120 40 re f 0 g " + text_content("Chorus G C", 140)


def broken_object_first(path, draw_broken, resources):
    """`resources(pdf)` adds the broken object and whatever leads to it, and
    returns the page's resources besides /F1; `draw_broken` draws it."""
    pdf = Pdf()
    font = pdf.add(FONT)
    other = resources(pdf)
    catalog, _ = pdf.add_pages([draw_broken + INTACT_AFTER], "<< /Font << /F1 %d 0 R >> %s >>" % (font, other))
    return pdf.save(path, "/Root %d 0 R" % catalog)


def image_first(dictionary, data):
    return lambda path: broken_object_first(
        path, b"q 120 0 0 80 150 100 cm /Im1 Do Q",
        lambda pdf: "/XObject << /Im1 %d 0 R >>" % pdf.add_stream(dictionary, data))


def undecodable_jpx_image_first(path):
    return image_first("/Type /XObject /Subtype /Image /Width 120 /Height 80 /Filter /JPXDecode",
                       b"\0\0\0\x0cjP  \r\n\x87\n" + b"\x55" * 200)(path)


def image_of_width_zero_first(path):
    return image_first("/Type /XObject /Subtype /Image /Width 0 /Height 80 /ColorSpace /DeviceGray"
                       " /BitsPerComponent 8", bytes(100))(path)


# A shading whose function is missing: MuPDF cannot load it.
BROKEN_SHADING = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] >>"


def broken_shading_first(path):
    return broken_object_first(path, b"q 150 100 120 80 re W n /Sh1 sh Q",
                               lambda pdf: "/Shading << /Sh1 %d 0 R >>" % pdf.add(BROKEN_SHADING))


def broken_shading_pattern_first(path):
    return broken_object_first(
        path, b"q /Pattern cs /P1 scn 150 100 120 80 re f Q",
        lambda pdf: "/Pattern << /P1 %d 0 R >>" % pdf.add("<< /PatternType 2 /Shading %s >>" % BROKEN_SHADING))


def form_with_broken_image_first(path):
    def resources(pdf):
        image = pdf.add(WIDTH_0_IMAGE)
        form = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /XObject << /Im1 %d 0 R"
                              " >> >>" % image, b"0 0 1 rg 150 100 60 40 re f q 120 0 0 80 150 100 cm /Im1 Do Q"
                              b" 0 0 1 rg 220 150 60 40 re f")
        return "/XObject << /Fm1 %d 0 R >>" % form
    return broken_object_first(path, b"/Fm1 Do", resources)


def tiling_pattern_with_broken_image_first(path):
    def resources(pdf):
        image = pdf.add(WIDTH_0_IMAGE)
        pattern = pdf.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20"
                                 " /Resources << /XObject << /Im1 %d 0 R >> >>" % image,
                                 b"q 20 0 0 20 0 0 cm /Im1 Do Q 0 0 1 rg 0 0 10 10 re f")
        return "/Pattern << /P1 %d 0 R >>" % pattern
    return broken_object_first(path, b"q /Pattern cs /P1 scn 150 100 120 80 re f Q", resources)


def soft_mask_with_broken_image_first(path):
    def resources(pdf):
        image = pdf.add(WIDTH_0_IMAGE)
        group = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Group << /S /Transparency"
                               " /CS /DeviceGray >> /Resources << /XObject << /Im1 %d 0 R >> >>" % image,
                               b"q 120 0 0 80 150 100 cm /Im1 Do Q 1 g 150 100 120 80 re f")
        return "/ExtGState << /GS1 << /SMask << /S /Luminosity /G %d 0 R >> >> >>" % group
    return broken_object_first(path, b"q /GS1 gs 0 0 1 rg 150 100 120 80 re f Q", resources)


def type3_glyph_with_broken_image_first(path):
    def resources(pdf):
        image = pdf.add(WIDTH_0_IMAGE)
        glyph = pdf.add_stream("", b"1000 0 d0 q 500 0 0 500 0 0 cm /Im1 Do Q 0 0 500 500 re f")
        font = pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                       " /CharProcs << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                       " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /XObject << /Im1 %d 0 R >> >> >>"
                       % (glyph, image))
        return "/Font << /F1 %d 0 R /T3 %d 0 R >>" % (pdf.add(FONT), font)
    pdf = Pdf()
    font = pdf.add(FONT)
    extra = resources(pdf).replace("/F1 %d 0 R " % (font + 3), "")
    catalog, _ = pdf.add_pages([b"BT /T3 40 Tf 150 120 Td (aa) Tj ET" + INTACT_AFTER],
                               "<< %s >>" % extra.replace("<< /T3", "<< /F1 %d 0 R /T3" % font))
    return pdf.save(path, "/Root %d 0 R" % catalog)


def type3_font_of_paths(path, pages=3, points=300):
    """Every page's text in one intact type 3 font whose glyphs are paths,
    which MuPDF keeps as display lists: a triangle, a stroked square, and
    a polygon of `points` points (more than 255: MuPDF packs its path in
    blocks of its own)."""
    pdf = Pdf()
    polygon = " ".join("%d %d l" % (400 + round(350 * math.cos(i * 2 * math.pi / points)),
                                    400 + round(350 * math.sin(i * 2 * math.pi / points))) for i in range(points))
    glyphs = [pdf.add_stream("", b"1000 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l h f"),
              pdf.add_stream("", b"1000 0 0 0 800 800 d1 100 100 600 600 re f 0 0 m 800 800 l S"),
              pdf.add_stream("", b"1000 0 0 0 800 800 d1 750 400 m " + polygon.encode("latin-1") + b" h f")]
    font = pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                   " /CharProcs << /a %d 0 R /b %d 0 R /c %d 0 R >> /Encoding << /Type /Encoding /Differences"
                   " [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] >>" % tuple(glyphs))
    contents = [b"BT /T3 24 Tf 30 100 Td (abc cba) Tj ET" for _ in range(pages)]
    catalog, _ = pdf.add_pages(contents, "<< /Font << /T3 %d 0 R >> >>" % font)
    return pdf.save(path, "/Root %d 0 R" % catalog)


# Page boxes that make no sense.

def page_with_boxes(path, boxes):
    """One page of a filled rectangle and a line of text, with `boxes` in
    place of its media box."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([INTACT_AFTER])
    pdf.add(pdf.objects[kids[0]].replace(b"/MediaBox [0 0 %d %d]" % SIZE, boxes.encode("latin-1")), kids[0])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def inline_image_of_width_zero_first(path):
    return broken_object_first(path, b"q 120 0 0 80 150 100 cm BI /W 0 /H 80 /BPC 8 /CS /G ID \0\0\0\0 EI Q",
                               lambda pdf: "")


def inline_image_of_width_zero_in_second_stream(path):
    """The page's contents an array of two streams, the inline image of
    width 0 at the start of the second, after a line of text."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([text_content("Verse A D", 60)])
    second = pdf.add_stream("", b"q 120 0 0 80 150 100 cm BI /W 0 /H 80 /BPC 8 /CS /G ID \0\0\0\0 EI Q" + INTACT_AFTER)
    pdf.add(re.sub(rb"/Contents (\d+) 0 R", rb"/Contents [\1 0 R %d 0 R]" % second, pdf.objects[kids[0]]), kids[0])
    return pdf.save(path, "/Root %d 0 R" % catalog)


# name: maker, for each kind of broken object drawn first on a page.
BROKEN_OBJECT_FIRST = {
    "JPEG 2000 image that cannot be decoded, drawn first": undecodable_jpx_image_first,
    "image of width 0, drawn first": image_of_width_zero_first,
    "shading that cannot be loaded, drawn first": broken_shading_first,
    "shading pattern that cannot be loaded, drawn first": broken_shading_pattern_first,
    "form drawing an image of width 0, drawn first": form_with_broken_image_first,
    "tiling pattern drawing an image of width 0, drawn first": tiling_pattern_with_broken_image_first,
    "soft mask drawing an image of width 0, drawn first": soft_mask_with_broken_image_first,
    "type 3 glyph drawing an image of width 0, drawn first": type3_glyph_with_broken_image_first,
    "inline image of width 0, drawn first": inline_image_of_width_zero_first,
    "inline image of width 0 in the second of two content streams": inline_image_of_width_zero_in_second_stream,
}
CROP_BOXES = {
    "crop box that misses the media box": lambda path: page_with_boxes(
        path, "/MediaBox [0 0 300 200] /CropBox [400 400 500 500]"),
    "crop box of zero size": lambda path: page_with_boxes(path, "/MediaBox [0 0 300 200] /CropBox [50 50 50 50]"),
    "crop box of negative size": lambda path: page_with_boxes(path, "/MediaBox [0 0 300 200] /CropBox [0 0 -100 -100]"),
    "crop box thinner than a point inside the media box": lambda path: page_with_boxes(
        path, "/MediaBox [0 0 300 200] /CropBox [299.5 0 400 200]"),
}
# pdftoppm draws the last two as pages of 1 x 1 and 150 x 1 pixels.
MEDIA_BOXES = {
    "media box of zero size": lambda path: page_with_boxes(path, "/MediaBox [0 0 0 0]"),
    "media box missing": lambda path: page_with_boxes(path, ""),
    "media box of names": lambda path: page_with_boxes(path, "/MediaBox [/a /b /c /d]"),
    "media box smaller than a point": lambda path: page_with_boxes(path, "/MediaBox [0 0 0.5 0.5]"),
    "media box without height": lambda path: page_with_boxes(path, "/MediaBox [0 0 300 0]"),
}


def content_syntax_error(path):
    """Page 2's content has an unbalanced dictionary and an unknown operator
    between two lines of text."""
    broken = text_content("Verse", 150) + b"\n<< /A [1 2 >> ] xyz 1 0 0 rg\n" + text_content("Chorus", 50)
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), broken])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def missing_resources(path):
    """Page 2 uses a font and an image that its resources do not have."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), b"BT /F9 24 Tf 30 100 Td (Gone) Tj ET /Im9 Do " + page_text(2)])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def unreadable_resources(path):
    """Page 2's resources are an object with a syntax error in it."""
    pdf = Pdf()
    font = pdf.add(FONT)
    broken = pdf.add("<< /Font << /F1 %d 0 R [[[ >> >>" % font)
    catalog, kids = pdf.add_pages([page_text(1), page_text(2)])
    pdf.add(re.sub(rb"/Resources << .*? >> >>", b"/Resources %d 0 R" % broken, pdf.objects[kids[1]]), kids[1])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def filled_form(path):
    """A form as a form editor saves it: fields with appearance streams, and
    /NeedAppearances asking viewers to make them anew."""
    pdf = Pdf()
    font = pdf.add(FONT)
    appearance = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv %d 0 R"
                                " >> >>" % font, b"/Tx BMC q BT /Helv 14 Tf 2 8 Td (Capo 2) Tj ET Q EMC")
    page = pdf.reserve()
    field = pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (capo) /V (Capo 2) /DA (/Helv 14 Tf 0 g)"
                    " /Rect [50 40 250 70] /P %d 0 R /AP << /N %d 0 R >> /F 4 >>" % (page, appearance))
    content = pdf.add_stream("", page_text(1))
    tree = pdf.add("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page)
    pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << /Font << /F1 %d 0 R"
            " >> >> /Annots [%d 0 R] >>" % (tree, SIZE[0], SIZE[1], content, font, field), page)
    catalog = pdf.add("<< /Type /Catalog /Pages %d 0 R /AcroForm << /Fields [%d 0 R] /NeedAppearances true"
                      " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv %d 0 R >> >> >> >>" % (tree, field, font))
    return pdf.save(path, "/Root %d 0 R" % catalog)


# Encryption ---------------------------------------------------------------

def encrypted_with_qpdf(path, *encrypt_options):
    """A plain three-page PDF encrypted by qpdf with an empty user password."""
    source = plain(path + ".plain.pdf")
    subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"] + list(encrypt_options) + ["--", source,
                                                                                                         path],
                   check=True, capture_output=True)
    os.remove(source)
    return path


def encrypted_with_empty_owner_password(path, *encrypt_options):
    """A plain three-page PDF encrypted by qpdf (AES-256) with the user
    password "user" and an empty owner password, which opens it."""
    source = plain(path + ".plain.pdf")
    subprocess.run(["qpdf", "--encrypt", "user", "", "256"] + list(encrypt_options) + ["--allow-insecure", "--", source,
                                                                                      path],
                   check=True, capture_output=True)
    os.remove(source)
    return path


PADDING = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def rc4_rounds(key, data):
    """RC4 with the key, then 19 times with the key's bytes xored with 1..19."""
    for round_number in range(20):
        data = rc4(bytes(b ^ round_number for b in key), data)
    return data


def attachments_only_encrypted(path, user_password=b"attach"):
    """Revision 4 encryption whose streams and strings use the Identity
    filter: only embedded files are encrypted (RC4), so the pages need no
    password although the user password is not empty."""
    file_id = hashlib.md5(b"cantaplex attachments").digest()
    permissions = -4
    owner_key = hashlib.md5((b"owner" + PADDING)[:32]).digest()
    for _ in range(50):
        owner_key = hashlib.md5(owner_key).digest()
    owner_entry = rc4_rounds(owner_key, (user_password + PADDING)[:32])
    key = hashlib.md5((user_password + PADDING)[:32] + owner_entry + struct.pack("<i", permissions) + file_id).digest()
    for _ in range(50):
        key = hashlib.md5(key).digest()
    user_entry = rc4_rounds(key, hashlib.md5(PADDING + file_id).digest()) + bytes(16)

    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(n) for n in (1, 2)])
    attachment_number = max(pdf.objects) + 1
    object_key = hashlib.md5(key + struct.pack("<i", attachment_number)[:3] + b"\0\0").digest()
    attachment = pdf.add_stream("/Type /EmbeddedFile", rc4(object_key, b"Verse 1: G Em C D\n"))
    attachment_entry = pdf.add("<< /Type /Filespec /F (chords.txt) /EF << /F %d 0 R >> >>" % attachment)
    pdf.add(pdf.objects[catalog].replace(b" >>", b" /Names << /EmbeddedFiles << /Names [(chords.txt) %d 0 R] >> >> >>"
                                         % attachment_entry), catalog)
    encrypt = pdf.add("<< /Filter /Standard /V 4 /R 4 /Length 128 /P %d /O <%s> /U <%s> /CF << /StdCF << /CFM /V2"
                      " /Length 16 /AuthEvent /EFOpen >> >> /StmF /Identity /StrF /Identity /EFF /StdCF >>"
                      % (permissions, owner_entry.hex(), user_entry.hex()))
    return pdf.save(path, "/Root %d 0 R /Encrypt %d 0 R /ID [<%s> <%s>]" % (catalog, encrypt, file_id.hex(),
                                                                              file_id.hex()))


# Every kind above, by name, for the benchmark's comparison with other tools.
KINDS = {
    "wrong xref offsets, font without descriptor": wrong_offsets_font_without_descriptor,
    "wrong xref offsets, CID font without descriptor": wrong_offsets_cid_font_without_descriptor,
    "one wrong offset, found while reading page 2": one_wrong_offset,
    "no startxref": missing_startxref,
    "xref chain that loops": xref_chain_loop,
    "appended xref table whose /Prev names itself": update_whose_table_names_itself,
    "no trailer at all": no_trailer,
    "trailer names a page as root": trailer_root_is_no_catalog,
    "trailer without root": trailer_without_root,
    "page tree lost": page_tree_lost,
    "page tree without kids": page_tree_without_kids,
    "page missing from the tree": page_missing_from_tree,
    "page count too high": page_count_too_high,
    "no page in the tree": no_page_in_tree,
    "font in the page tree": font_in_page_tree,
    "every page missing, count too high": every_page_missing_count_too_high,
    "cut off before the pages' contents": cut_before_contents,
    "page count far too high": page_count_far_too_high,
    "page count in the billions over one page": lambda path: page_count_far_too_high(path, 1, 1410065407),
    "page tree lost, pages out of object order, a deleted page": page_tree_lost_with_pages_out_of_order,
    "page count unreadable, pages out of object order": page_count_unreadable,
    "kids array never closed, pages out of object order": kids_never_closed,
    "kids array never closed at the end of its object": kids_never_closed_at_end_of_object,
    "page tree node lost": page_tree_node_lost,
    "page tree that lists itself": lambda path: page_tree_that_loops(path, True),
    "page tree that loops": lambda path: page_tree_that_loops(path, False),
    "cut before the catalog": cut_before_catalog,
    "truncated JPEG": truncated_jpeg,
    "each page with its own truncated JPEG": own_truncated_jpeg_on_each_page,
    "one broken font on every page": shared_broken_font,
    "one truncated JPEG on every page": truncated_jpeg_on_every_page,
    "JPEG with a damaged header": corrupt_jpeg,
    "damaged inline image": damaged_inline_image,
    "content stream syntax error": content_syntax_error,
    "image of width 0": image_of_width_zero,
    "JPEG 2000 image that cannot be decoded": undecodable_jpx_image,
    **BROKEN_OBJECT_FIRST,
    **CROP_BOXES,
    **MEDIA_BOXES,
    "type 3 glyph that draws itself": type3_glyph_that_draws_itself,
    "intact type 3 font of paths": type3_font_of_paths,
    "missing resources": missing_resources,
    "unreadable resources": unreadable_resources,
    "form with appearance streams": filled_form,
    "empty user password, AES-256": lambda path: encrypted_with_qpdf(path, "256"),
    "empty user password, RC4-40": lambda path: encrypted_with_qpdf(path, "40"),
    "only the attachments encrypted": attachments_only_encrypted,
    "empty owner password, AES-256": encrypted_with_empty_owner_password,
    "empty owner password, AES-256 revision 5": lambda path: encrypted_with_empty_owner_password(path, "--force-R5"),
}


# Deep nesting ---------------------------------------------------------------
# What MuPDF reads and draws by recursion, nested far deeper than any real PDF:
# its own depth limits must hold on the workers' stacks.
DEEP = 100000


def deeply_nested_arrays_in_content(path):
    """Page 2's content nests arrays as an operand."""
    pdf = Pdf()
    nested = b"[" * DEEP + b"]" * DEEP + b" pop "
    catalog, _ = pdf.add_pages([page_text(1), nested + page_text(2)])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def deeply_nested_arrays_in_page(path):
    """Page 2's object holds nested arrays."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), page_text(2)])
    page = max(n for n, body in pdf.objects.items() if b"/Type /Page " in body)
    pdf.objects[page] = pdf.objects[page][:-2] + b" /Nested " + b"[" * DEEP + b"]" * DEEP + b" >>"
    return pdf.save(path, "/Root %d 0 R" % catalog)


def deeply_nested_dictionaries_in_page(path):
    """Page 2's object holds nested dictionaries."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), page_text(2)])
    page = max(n for n, body in pdf.objects.items() if b"/Type /Page " in body)
    pdf.objects[page] = pdf.objects[page][:-2] + b" /Nested " + b"<< /A " * DEEP + b"1" + b" >>" * DEEP + b" >>"
    return pdf.save(path, "/Root %d 0 R" % catalog)


def deeply_nested_forms(path, depth=2000):
    """Page 2 draws a form that draws a form, `depth` deep."""
    pdf = Pdf()
    first = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << >>", b"")
    forms = [first]
    for _ in range(depth - 1):
        forms.append(pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 300 200]"
                                    " /Resources << /XObject << /X %d 0 R >> >>" % forms[-1], b"/X Do"))
    catalog, _ = pdf.add_pages([page_text(1), b"/X Do " + page_text(2)],
                               resources="<< /Font << /F1 %%d 0 R >> /XObject << /X %d 0 R >> >>" % forms[-1])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def deeply_nested_graphics_states(path):
    """Page 2 saves the graphics state without restoring it."""
    pdf = Pdf()
    catalog, _ = pdf.add_pages([page_text(1), b"q " * DEEP + page_text(2)])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def deep_page_tree(path, depth=5000):
    """The two pages hang at the foot of a chain of page-tree nodes."""
    pdf = Pdf()
    catalog, kids = pdf.add_pages([page_text(1), page_text(2)])
    tree = int(re.search(rb"/Pages (\d+) 0 R", pdf.objects[catalog]).group(1))
    parent = tree
    for _ in range(depth):
        node = pdf.reserve()
        pdf.objects[parent] = b"<< /Type /Pages /Kids [%d 0 R] /Count 2 >>" % node
        parent = node
    pdf.objects[parent] = b"<< /Type /Pages /Kids [%s] /Count 2 >>" % b" ".join(b"%d 0 R" % k for k in kids)
    for kid in kids:
        pdf.objects[kid] = re.sub(rb"/Parent \d+ 0 R", b"/Parent %d 0 R" % parent, pdf.objects[kid])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def nested_transparency_groups(path, depth=30, size=1000):
    """Page 2, `size` points square, draws a transparency group that draws
    one, `depth` deep: a few kilobytes that make MuPDF hold a page-sized
    layer for each (at 150 dpi some 13 MB each)."""
    pdf = Pdf()
    form = "/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Group << /S /Transparency /I true /K true >>" % (size, size)
    forms = [pdf.add_stream(form + " /Resources << >>", b"0 0 300 200 re f")]
    for _ in range(depth - 1):
        forms.append(pdf.add_stream(form + " /Resources << /ExtGState << /A << /ca 0.5 /BM /Multiply >> >>"
                                           " /XObject << /X %d 0 R >> >>" % forms[-1], b"/A gs /X Do"))
    catalog, kids = pdf.add_pages([page_text(1), b"/X Do " + page_text(2)],
                                  resources="<< /Font << /F1 %%d 0 R >> /XObject << /X %d 0 R >> >>" % forms[-1])
    pdf.add(pdf.objects[kids[1]].replace(b"/MediaBox [0 0 %d %d]" % SIZE, b"/MediaBox [0 0 %d %d]" % (size, size)),
            kids[1])
    return pdf.save(path, "/Root %d 0 R" % catalog)


def font_of_claimed_length(path, length):
    """Both pages' font is embedded in a compressed stream whose /Length
    claims `length` bytes, far more than it holds: MuPDF makes room for what
    it expects that to inflate to before it reads it."""
    pdf = Pdf()
    data = zlib.compress(bytes(1000))
    font_file = pdf.add(b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % length + data + b"\nendstream")
    descriptor = pdf.add("<< /Type /FontDescriptor /FontName /Claimed /Flags 32 /FontBBox [0 0 1000 1000]"
                         " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>"
                         % font_file)
    font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Claimed /FirstChar 32 /LastChar 126 /Widths [%s]"
                   " /FontDescriptor %d 0 R >>" % (" ".join(["500"] * 95), descriptor))
    catalog, _ = pdf.add_pages([page_text(1), page_text(2)], "<< /Font << /F1 %d 0 R >> >>" % font)
    return pdf.save(path, "/Root %d 0 R" % catalog)
