"""Dropping a PDF that converts: page images on disk, the folder shown in the
file manager, and the ChordPro template on the clipboard."""

import shutil
import subprocess
import time
import unittest
from pathlib import Path
from urllib.parse import quote

from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.file_manager import FileManagerStandIn
from harness.pdfs import write_pdf
from harness.program import (CHILD_SIGNALS_IGNORED, CONVERTER_OPTIONS, fixtures_path, recorded_calls,
                             write_chatty_launcher)
from harness.screen_text import wait_for_progress_text

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# (folder, file name): names a person may well give a song, and names that
# would run a command if anything passed them through a shell.
AWKWARD_PLACES = [
    ("plain", "My Song.pdf"),
    ("plain", "Ständchen für Åsa – Ⅱ.pdf"),
    ("plain", "my.song.final.pdf"),
    ("plain", "LOUD.PDF"),
    ("plain", "100% & #1+2 [live] (a=b).pdf"),
    ("plain", "a$(touch pwned).pdf"),
    ("plain", "b`touch pwned`.pdf"),
    ("plain", "c; touch pwned; .pdf"),
    ("plain", "d'quoted' \"twice\".pdf"),
    ("Set list $(touch pwned) – ü", "Intro.pdf"),
]


def folder_uri(path):
    """file:// URI with every byte but unreserved characters and '/' escaped."""
    return "file://" + quote(str(path).encode("utf-8"), safe="/")


def pdf_page_count(path):
    result = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True,
                            timeout=60, check=True)
    for line in result.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise AssertionError(f"pdfinfo reports no page count for {path}")


class ConversionTestCase(DesktopTestCase):
    """A running program with a recording converter and a file manager on the bus."""

    def setUp(self):
        super().setUp()
        self.file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(self.file_manager.close)
        self.converter_log = self.folder / "converter-calls"
        installation = self.install_program()
        installation.install_recording_converter(self.converter_log)
        self.program = self.start_program(installation)

    def assert_converted(self, pdf, pages, shown_before=0, converted_before=0):
        """Checks everything a successful drop of pdf leaves behind."""
        pdf = Path(pdf)
        base_name = pdf.stem
        output = pdf.parent / base_name
        images = page_images(output, base_name, pages)

        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertTrue(self.program.is_running())
        for image in images:
            self.assertEqual(image.read_bytes()[:8], PNG_SIGNATURE, f"{image} is not a PNG")
        self.assertEqual(recorded_calls(self.converter_log)[converted_before:],
                         [[*CONVERTER_OPTIONS, str(pdf), str(output / base_name)]])
        calls = self.file_manager.wait_for_calls(shown_before + 1)[shown_before:]
        self.assertEqual([(call["method"], call["uris"]) for call in calls],
                         [("ShowItems", [folder_uri(output)])])
        self.assertEqual(recorded_calls(self.xdg_open_log), [])
        self.assertEqual(list(self.folder.rglob("pwned")), [], "a file name ran a command")
        return images


class ConversionTests(ConversionTestCase):
    def test_multi_page_pdf(self):
        pdf = write_pdf(self.songs / "Song.pdf", 3)
        self.drop(self.program, pdf)
        images = self.assert_converted(pdf, 3)
        self.assertEqual(sorted((self.songs / "Song").iterdir()), images)

    def test_lead_sheet_fixture(self):
        fixture = fixtures_path() / "leadsheet.pdf"
        pdf = self.songs / fixture.name
        shutil.copy(fixture, pdf)
        pages = pdf_page_count(pdf)
        self.assertGreater(pages, 1)
        self.drop(self.program, pdf)
        images = self.assert_converted(pdf, pages)
        self.assertEqual(sorted((self.songs / "leadsheet").iterdir()), images)

    def test_awkward_names_convert_and_run_nothing(self):
        for done, (folder, name) in enumerate(AWKWARD_PLACES):
            with self.subTest(folder=folder, name=name):
                place = self.songs / folder
                place.mkdir(exist_ok=True)
                pdf = write_pdf(place / name, 2)
                self.drop(self.program, pdf)
                images = self.assert_converted(pdf, 2, shown_before=done, converted_before=done)
                self.assertEqual(sorted((place / pdf.stem).iterdir()), images)
        self.assertEqual(list(self.cwd.iterdir()), [])

    def test_pages_left_from_a_longer_earlier_run_are_not_listed(self):
        pdf = write_pdf(self.songs / "Song.pdf", 4)
        self.drop(self.program, pdf)
        earlier = self.assert_converted(pdf, 4)

        write_pdf(pdf, 2)
        self.drop(self.program, pdf)
        images = self.assert_converted(pdf, 2, shown_before=1, converted_before=1)
        self.assertEqual(sorted((self.songs / "Song").iterdir()), earlier)  # stale pages stay on disk
        self.assertEqual(images, earlier[:2])


    def test_a_damaged_page_is_named_after_the_template_is_copied(self):
        pdf = write_pdf(self.songs / "Song.pdf", 3)
        whole = pdf.read_bytes()
        # Page 2's drawing breaks off in a syntax error (same length, so the file stays whole).
        damaged = whole.replace(b"(Page 2) Tj ET\n4 w 72", b"(Page 2) Tj ET\n<< ]72")
        self.assertNotEqual(damaged, whole)
        pdf.write_bytes(damaged)

        self.drop(self.program, pdf)

        self.assert_converted(pdf, 3)
        shown = wait_for_progress_text(self.server, self.program.window, self.folder, "Check their images")
        self.assertIn("ChordPro template copied to the clipboard", shown)
        self.assertIn("Some pages of the PDF are damaged and may look incomplete: 2. Check their images.", shown)


class SlowFileManagerTests(ConversionTestCase):
    def test_conversion_does_not_wait_for_the_file_manager_nor_opens_a_second_window(self):
        self.file_manager.close()
        self.file_manager = FileManagerStandIn(self.bus, self.folder / "slow-file-manager-calls", answer_after=5.0)
        self.addCleanup(self.file_manager.close)
        pdf = write_pdf(self.songs / "Song.pdf", 2)

        self.drop(self.program, pdf)

        images = page_images(self.songs / "Song", "Song", 2)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(len(self.file_manager.calls()), 1)
        self.assertEqual(self.file_manager.answers(), [], "the program waited for the file manager's answer")
        self.assertEqual(len(self.file_manager.wait_for_answers(1)), 1)
        time.sleep(1.0)  # the program looks at the answer on a timer
        self.assertEqual(recorded_calls(self.xdg_open_log), [], "a second window was opened with xdg-open")


class ConversionWithoutFileManagerTests(ConversionTestCase):
    def test_xdg_open_shows_the_pdfs_folder(self):
        self.file_manager.close()
        place = self.songs / "Set list $(touch pwned) – ü"
        place.mkdir()
        pdf = write_pdf(place / "Song.pdf", 2)
        self.drop(self.program, pdf)

        images = page_images(place / "Song", "Song", 2)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(self.wait_for_xdg_open(), [[str(place)]])
        self.assertEqual(self.file_manager.calls(), [])
        self.assertEqual(list(self.folder.rglob("pwned")), [], "a folder name ran a command")

    def test_what_xdg_open_starts_never_blocks_on_its_output(self):
        # xdg-open starts the file manager and ends; the file manager writes on long after.
        self.file_manager.close()
        finished = self.folder / "file-manager-wrote-everything"
        write_chatty_launcher(self.folder / "bin/xdg-open", self.xdg_open_log, finished)
        pdf = write_pdf(self.songs / "Song.pdf", 2)
        self.drop(self.program, pdf)

        images = page_images(self.songs / "Song", "Song", 2)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(self.wait_for_xdg_open(), [[str(self.songs)]])
        deadline = time.monotonic() + 30
        while not finished.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(finished.exists(), "the file manager stayed blocked on its standard error")

    def wait_for_xdg_open(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not recorded_calls(self.xdg_open_log) and time.monotonic() < deadline:
            time.sleep(0.05)
        return recorded_calls(self.xdg_open_log)


class ProgramStartedWithChildSignalsIgnoredTests(DesktopTestCase):
    """Some launchers start programs with SIGCHLD ignored, which Linux keeps across
    exec: the converter's and the file manager's exit statuses must still be seen."""

    def test_a_drop_converts_and_the_file_manager_answer_is_taken(self):
        file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(file_manager.close)
        sentinel = self.seed_clipboard()
        installation = self.install_program()
        installation.install_converter()
        program = self.start_program(installation, launcher=CHILD_SIGNALS_IGNORED)
        pdf = write_pdf(self.songs / "Song.pdf", 2)

        self.drop(program, pdf)

        images = page_images(self.songs / "Song", "Song", 2)
        self.assertNotEqual(sentinel, chordpro_template(images))
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(len(file_manager.wait_for_calls(1)), 1)
        self.wait_until_no_child_runs(program)
        self.assertEqual(recorded_calls(self.xdg_open_log), [],
                         "the file manager's answer was taken for a failure and xdg-open opened a second window")


if __name__ == "__main__":
    unittest.main()
