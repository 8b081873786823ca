"""The clipboard after the program has ended: a clipboard manager keeps the
template of the last drop, a program that copied later keeps its text, and
without a manager (or with one that never confirms) the program still ends
cleanly."""

import shutil
import tempfile
import unittest
from pathlib import Path

from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.clipboard_managers import ClipboardManagerStandIn, Xfsettingsd
from harness.file_manager import FileManagerStandIn
from harness.pdfs import write_pdf
from Xlib import X, display

# Long enough for any hand-over; a program that hangs at exit fails here.
EXIT_TIMEOUT = 30.0

# (folder, file name): the template holds the image paths, so these put
# multi-byte UTF-8 (and letters outside Latin-1) on the clipboard.
PLACES = [
    ("plain", "Song.pdf"),
    ("Ständchen für Åsa", "Grüße – Ⅱ.pdf"),
    ("歌", "夜曲 🎵 €.pdf"),
]


class HandOverTestCase(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(self.file_manager.close)

    def drop_and_close(self, folder, name, before_closing=lambda: None):
        """Starts the program, drops a two-page PDF, waits for the template on
        the clipboard, closes the window; returns the template and the exit status."""
        installation = self.install_program()
        installation.install_converter()
        program = self.start_program(installation)
        place = self.songs / folder
        place.mkdir(exist_ok=True)
        pdf = write_pdf(place / name, 2)
        self.drop(program, pdf)
        template = chordpro_template(page_images(place / pdf.stem, pdf.stem, 2))
        self.assertEqual(self.wait_for_clipboard(template), template)
        before_closing()
        return template, program.close(timeout=EXIT_TIMEOUT)


class HandOverToXfsettingsdTests(HandOverTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        home = Path(tempfile.mkdtemp(prefix="cantaplex-e2e-xfsettingsd-"))
        cls.addClassCleanup(shutil.rmtree, home, ignore_errors=True)
        cls.manager = Xfsettingsd(cls.server, home)
        cls.addClassCleanup(cls.manager.close)

    def test_the_template_outlives_the_program(self):
        for folder, name in PLACES:
            with self.subTest(folder=folder, name=name):
                template, status = self.drop_and_close(folder, name)
                self.assertEqual(status, 0)
                self.assertEqual(self.read_clipboard(), template)

    def test_a_later_copy_by_another_program_is_kept(self):
        texts = []
        _, status = self.drop_and_close("plain", "Song.pdf", lambda: texts.append(self.seed_clipboard()))
        self.assertEqual(status, 0)
        self.assertEqual(self.read_clipboard(), texts[0])


class HandOverToAManagerThatNeverConfirmsTests(HandOverTestCase):
    def setUp(self):
        super().setUp()
        self.manager = ClipboardManagerStandIn(self.server, self.folder / "clipboard-manager-requests")
        self.addCleanup(self.manager.close)

    def test_the_manager_is_served_every_target_and_the_program_still_ends(self):
        folder, name = PLACES[2]
        template, status = self.drop_and_close(folder, name)
        self.assertEqual(status, 0)

        records = self.manager.records()
        self.assertEqual([(r["selection"], r["target"]) for r in records], [("CLIPBOARD_MANAGER", "SAVE_TARGETS")])
        utf8 = template.encode("utf-8").decode("latin-1")
        latin1 = template.encode("latin-1", "replace").decode("latin-1")
        fetched = records[0]["fetched"]
        self.assertEqual(fetched["UTF8_STRING"], {"type": "UTF8_STRING", "text": utf8})
        self.assertEqual(fetched["TEXT"], {"type": "UTF8_STRING", "text": utf8})
        self.assertEqual(fetched["STRING"], {"type": "STRING", "text": latin1})
        self.assertEqual(fetched["TARGETS"]["type"], "ATOM")
        self.assertLessEqual({"UTF8_STRING", "STRING", "TEXT", "MULTIPLE"}, set(fetched["TARGETS"]["atoms"]))
        self.assertIsNone(fetched["image/png"])
        # It never confirmed, so nobody keeps the text.
        self.assertIsNone(self.read_clipboard())

    def test_a_later_copy_by_another_program_is_not_handed_over(self):
        texts = []
        _, status = self.drop_and_close("plain", "Song.pdf", lambda: texts.append(self.seed_clipboard()))
        self.assertEqual(status, 0)
        self.assertEqual(self.manager.records(), [])
        self.assertEqual(self.read_clipboard(), texts[0])


class NoClipboardManagerTests(HandOverTestCase):
    def test_the_program_ends_and_the_clipboard_goes_with_it(self):
        _, status = self.drop_and_close("plain", "Song.pdf")
        self.assertEqual(status, 0)
        self.assertIsNone(self.read_clipboard())


def ask_for_the_clipboard_and_vanish(environment, times):
    """Asks for the clipboard into a window that is destroyed before any answer
    can come, as a clipboard client does that ends at the wrong moment (Wine's
    clipboard bridge watches every change of owner): the answer then fails."""
    connection = display.Display(environment["DISPLAY"])
    try:
        atom = connection.intern_atom
        for _ in range(times):
            window = connection.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            window.convert_selection(atom("CLIPBOARD"), atom("UTF8_STRING"), atom("ANSWER"), X.CurrentTime)
            window.destroy()
            connection.sync()
    finally:
        connection.close()


class ClipboardClientsThatVanishTests(HandOverTestCase):
    def test_the_program_keeps_serving_the_template(self):
        answers = []

        def ask_then_read():
            ask_for_the_clipboard_and_vanish(self.environment, 50)
            answers.append(self.read_clipboard())

        template, status = self.drop_and_close("plain", "Song.pdf", ask_then_read)
        self.assertEqual(answers, [template])
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
