"""Drops that must not change the clipboard: no converter, PDFs the converter
cannot read, converters that fail, an output folder that cannot be made, names
the template cannot carry, and drags the program refuses."""

import os
import unittest

from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.file_manager import FileManagerStandIn
from harness.pdfs import write_pdf
from harness.program import CONVERTER_OPTIONS, fixtures_path, recorded_calls
from harness.screen_text import wait_for_progress_text
from harness.stand_in_converters import FAILURES, stand_in_body, write_png


class FailedDropTestCase(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(self.file_manager.close)
        self.converter_log = self.folder / "converter-calls"
        self.sentinel = self.seed_clipboard()
        self.installation = self.install_program()

    def assert_clipboard_untouched(self, program):
        self.assertTrue(program.is_running(), "the program ended")
        self.assertEqual(self.read_clipboard(), self.sentinel)


class MissingConverterTests(FailedDropTestCase):
    def test_nothing_happens_until_the_converter_is_installed(self):
        program = self.start_program(self.installation)
        pdf = write_pdf(self.songs / "Song.pdf", 2)

        self.drop(program, pdf)
        self.assert_clipboard_untouched(program)
        self.assertEqual(sorted(self.songs.iterdir()), [pdf])
        self.assertEqual(self.file_manager.calls(), [])
        self.assertEqual(recorded_calls(self.xdg_open_log), [])

        # The program looks for its converter again on the next drop.
        self.installation.install_converter()
        self.drop(program, pdf)
        images = page_images(self.songs / "Song", "Song", 2)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertEqual(sorted((self.songs / "Song").iterdir()), images)


class UnreadablePdfTests(FailedDropTestCase):
    def test_the_converter_fails_and_the_clipboard_keeps_its_text(self):
        cases = {
            "Text.pdf": b"Am  F  C  G\nThis is a chord chart typed as text, not a PDF.\n",
            "Empty.pdf": b"",
            "Truncated.pdf": write_pdf(self.folder / "whole.pdf", 3).read_bytes()[:300],
            "Locked.pdf": (fixtures_path() / "encrypted.pdf").read_bytes(),
            "Nothing.pdf": (fixtures_path() / "nopages.pdf").read_bytes(),
        }
        self.installation.install_recording_converter(self.converter_log)
        program = self.start_program(self.installation)
        for tried, (name, content) in enumerate(cases.items(), start=1):
            with self.subTest(name=name):
                pdf = self.songs / name
                pdf.write_bytes(content)
                self.drop(program, pdf)
                self.assertEqual(len(recorded_calls(self.converter_log)), tried,
                                 "the converter was not run")
                self.assert_clipboard_untouched(program)


class FailingConverterTests(FailedDropTestCase):
    def test_a_failed_run_leaves_the_clipboard_alone_even_with_pages_written(self):
        page = write_png(self.folder / "page.png")
        program = self.start_program(self.installation)
        for tried, failure in enumerate(FAILURES, start=1):
            with self.subTest(failure=failure):
                self.installation.install_converter_script(
                    stand_in_body(failure, self.converter_log, page))
                pdf = write_pdf(self.songs / f"Song {tried}.pdf", 2)
                self.drop(program, pdf)
                self.assertEqual(recorded_calls(self.converter_log)[tried - 1:],
                                 [[*CONVERTER_OPTIONS, str(pdf), str(self.songs / pdf.stem / pdf.stem)]])
                self.assert_clipboard_untouched(program)

    def test_an_output_folder_that_cannot_be_made(self):
        self.installation.install_recording_converter(self.converter_log)
        program = self.start_program(self.installation)
        pdf = write_pdf(self.songs / "Song.pdf", 2)
        in_the_way = self.songs / "Song"
        in_the_way.write_text("a file where the output folder would go")

        self.drop(program, pdf)
        self.assert_clipboard_untouched(program)
        self.assertEqual(in_the_way.read_text(), "a file where the output folder would go")


class RefusedNameTests(FailedDropTestCase):
    def test_a_pdf_whose_name_the_template_cannot_carry_is_refused_before_anything_is_made(self):
        cases = {
            "a line feed": "Autumn\nSong.pdf",
            "a line separator": "Autumn\u2028Song.pdf",
            # A lone UTF-16 surrogate as a Linux name holds one: its bytes in UTF-8's form.
            "a lone surrogate": os.fsdecode(b"Autumn\xed\xa0\x80Song.pdf"),
        }
        self.installation.install_recording_converter(self.converter_log)
        for case, name in cases.items():
            with self.subTest(case=case):
                # A program of its own, so that no earlier case's message is read.
                program = self.start_program(self.installation)
                pdf = write_pdf(self.songs / name, 2)

                events = self.drop(program, pdf)

                self.assertIn("data-get text/uri-list", events, "the program never saw the drop")
                title = "Cannot convert this PDF!"
                shown = wait_for_progress_text(self.server, program.window, self.folder, title)
                self.assertIn(title, shown)
                self.assertIn("line break", shown)
                self.assertIn("Your clipboard was not changed.", shown)
                self.assert_clipboard_untouched(program)
                self.assertEqual(sorted(self.songs.iterdir()), [pdf], "something was made beside the PDF")
                self.assertEqual(recorded_calls(self.converter_log), [])
                self.assertEqual(self.file_manager.calls(), [])
                self.assertEqual(recorded_calls(self.xdg_open_log), [])
                pdf.unlink()
                self.assertEqual(program.close(timeout=30), 0)


class RefusedDragTests(FailedDropTestCase):
    def test_only_a_single_pdf_is_taken(self):
        cases = {
            "a text file": ["notes.txt"],
            "a name ending in pdf without a dot": ["songpdf"],
            "two PDFs": ["One.pdf", "Two.pdf"],
            "a PDF and a text file": ["One.pdf", "notes.txt"],
        }
        self.installation.install_recording_converter(self.converter_log)
        program = self.start_program(self.installation)
        for case, names in cases.items():
            with self.subTest(case=case):
                paths = []
                for name in names:
                    path = self.songs / name
                    if name.endswith(".pdf"):
                        write_pdf(path, 1)
                    else:
                        path.write_text("not a PDF\n")
                    paths.append(path)
                before = sorted(self.songs.iterdir())

                events = self.drop(program, *paths)
                self.assertIn("data-get text/uri-list", events, "the program never saw the drop")
                self.assert_clipboard_untouched(program)
                self.assertEqual(sorted(self.songs.iterdir()), before)
                self.assertEqual(recorded_calls(self.converter_log), [])
                self.assertEqual(self.file_manager.calls(), [])
                self.assertEqual(recorded_calls(self.xdg_open_log), [])
                for path in paths:
                    path.unlink()


if __name__ == "__main__":
    unittest.main()
