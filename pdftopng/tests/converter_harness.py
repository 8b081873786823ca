"""Runs the pdftopng under test and inspects what it leaves behind.

CTest passes the converter's path in PDFTOPNG and the test PDFs' folder in
PDFTOPNG_FIXTURES; without them the defaults fit a standalone build in
build-pdftopng beside the source folder.
"""
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERTER = os.environ.get("PDFTOPNG", os.path.join(HERE, "..", "..", "build-pdftopng", "pdftopng"))
FIXTURES = os.environ.get("PDFTOPNG_FIXTURES", os.path.join(HERE, "..", "..", "tests", "fixtures", "pdf"))
TIMEOUT = 120


def fixture(name):
    return os.path.join(FIXTURES, name)


def run_converter(*args, timeout=TIMEOUT):
    """Runs pdftopng with the given arguments; returns the CompletedProcess."""
    return subprocess.run([CONVERTER] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout)


def files_in(folder):
    return sorted(os.listdir(folder))


def page_names(root, numbers):
    """The file names pdftopng gives pages of PNG-root `root`."""
    base = os.path.basename(root)
    return ["%s-%06d.png" % (base, n) for n in numbers]


def page_sizes_in_points(pdf):
    """Page number -> (width, height) in points, as poppler reads them."""
    output = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", pdf], capture_output=True, text=True,
                            timeout=TIMEOUT, check=True).stdout
    sizes = {}
    for match in re.finditer(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", output, re.MULTILINE):
        sizes[int(match.group(1))] = (float(match.group(2)), float(match.group(3)))
    return sizes
