"""The confinement changes nothing the converter writes: every fixture, and
every damaged PDF the damage suite makes, gives the same status, the same
messages and byte for byte the same pages with the converter as it ships
(confined) and with a build of the same library that does not confine itself
(PDFTOPNG_UNCONFINED)."""
import inspect
import os
import re
import subprocess
import tempfile
import unittest

import damaged_pdfs
from converter_harness import FIXTURES, TIMEOUT, converter_command, files_in

UNCONFINED = os.environ.get("PDFTOPNG_UNCONFINED", "")
DPI = "72"
# Where several pages share a broken object, which worker meets it first names
# the reason on each page, and the libraries' own warnings come once a decode:
# the page's damage is compared, not its reason.
DAMAGE_REASON = re.compile(r"^(pdftopng: page \d+ (is damaged|could not be drawn)): .*$")


def converter_messages(stderr, folder):
    """The converter's own lines, the output folder named alike, without the
    reasons for a page's damage."""
    return [DAMAGE_REASON.sub(r"\1", line.replace(folder, "OUT")) for line in stderr.splitlines()
            if line.startswith("pdftopng: ")]


def damaged_pdf_makers():
    """The damaged_pdfs functions that make a whole PDF from a path alone."""
    for name, function in inspect.getmembers(damaged_pdfs, inspect.isfunction):
        parameters = list(inspect.signature(function).parameters.values())
        if (function.__module__ == damaged_pdfs.__name__ and parameters and parameters[0].name == "path"
                and all(p.default is not inspect.Parameter.empty for p in parameters[1:])):
            yield name, function


@unittest.skipUnless(UNCONFINED, "PDFTOPNG_UNCONFINED names no converter to compare with")
class ConfinedPagesTest(unittest.TestCase):
    def convert(self, converter, pdf, folder):
        result = subprocess.run(converter_command("-r", DPI, pdf, os.path.join(folder, "page"), converter=converter),
                                capture_output=True, text=True, timeout=TIMEOUT)
        pages = {}
        for name in files_in(folder):
            with open(os.path.join(folder, name), "rb") as page:
                pages[name] = page.read()
        return result.returncode, converter_messages(result.stderr, folder), pages

    def assert_same(self, pdf):
        with tempfile.TemporaryDirectory() as confined, tempfile.TemporaryDirectory() as unconfined:
            status, messages, pages = self.convert(None, pdf, confined)
            expected = self.convert(UNCONFINED, pdf, unconfined)
            self.assertEqual((status, messages), expected[:2])
            self.assertEqual(sorted(pages), sorted(expected[2]))
            for name in pages:
                self.assertTrue(pages[name] == expected[2][name], name + " differs")

    def test_fixtures(self):
        pdfs = sorted(name for name in os.listdir(FIXTURES) if name.endswith(".pdf"))
        self.assertGreater(len(pdfs), 5)
        for name in pdfs:
            with self.subTest(fixture=name):
                self.assert_same(os.path.join(FIXTURES, name))

    def test_damaged_pdfs(self):
        makers = list(damaged_pdf_makers())
        self.assertGreater(len(makers), 10)
        with tempfile.TemporaryDirectory() as folder:
            for name, make in makers:
                with self.subTest(pdf=name):
                    pdf = os.path.join(folder, name + ".pdf")
                    make(pdf)
                    self.assert_same(pdf)


if __name__ == "__main__":
    unittest.main()
