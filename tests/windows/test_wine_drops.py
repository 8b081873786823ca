"""Drops on the Windows program under Wine, through XDND from a GTK window:
the page images beside the PDF, the folder shown, the template with Windows
paths on the clipboard, and the messages on the screen."""

import unittest

import shutil
import subprocess

from wine_desktop import (CONVERTER, CONVERTER_OPTIONS, FIXTURES, PNG_SIGNATURE, WineDesktopTestCase, recorded_calls,
                          windows_path, windows_template)

SUCCESS_TITLE = "ChordPro template copied to the clipboard"


def write_pdf(path):
    # Any bytes do for the stand-in converter; the real one has its own tests.
    path.write_bytes(b"%PDF-1.4\n%%EOF\n")
    return path


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, timeout=60, check=True)
    return next(int(line.split()[1]) for line in info.stdout.splitlines() if line.startswith("Pages:"))


class DropTests(WineDesktopTestCase):
    def test_drop_of_a_pdf_gives_pages_folder_template_and_message(self):
        program = self.start_program()
        pdf = write_pdf(self.songs / "Grüße – Autumn Song.pdf")
        sentinel = self.seed_clipboard()

        self.drop(program, pdf, until=self.stand_in_has_run())

        output = self.songs / "Grüße – Autumn Song"
        pages = [output / "Grüße – Autumn Song-000001.png", output / "Grüße – Autumn Song-000002.png"]
        self.assertEqual(sorted(output.iterdir()), pages)
        self.assertEqual(recorded_calls(self.converter_log),
                         [[*CONVERTER_OPTIONS, windows_path(pdf), windows_path(output / "Grüße – Autumn Song")]])

        text = self.wait_for_clipboard(windows_template(pages))
        self.assertNotEqual(text, sentinel)
        self.assertEqual(text, windows_template(pages))
        self.assertIn("{image: \"Z:\\", text)
        self.assertNotIn("\r", text)

        self.assertIn(SUCCESS_TITLE, self.wait_for_progress_text(program, SUCCESS_TITLE))
        # The file manager opens the PDF's folder with the new folder in it.
        self.assertIsNotNone(self.wait_for_window_titled(self.songs.name),
                             "no folder window for the PDF's folder appeared")

    def test_drop_converts_a_real_pdf_with_the_real_converter(self):
        program = self.start_program(converter=CONVERTER)
        folder = self.songs / "Set 日本 (live)"
        folder.mkdir()
        pdf = folder / "Grüße 日本 – Chart.pdf"
        shutil.copy(FIXTURES / "leadsheet.pdf", pdf)
        output = folder / pdf.stem

        # Its pages get their names together at its end.
        self.drop(program, pdf, until=lambda: output.exists() and any(output.iterdir()))

        pages = [output / f"{pdf.stem}-{page:06d}.png" for page in range(1, pdf_pages(pdf) + 1)]
        self.assertEqual(sorted(output.iterdir()), pages, "one image a page and nothing else")
        for page in pages:
            self.assertEqual(page.read_bytes()[:8], PNG_SIGNATURE)
        self.assertEqual(self.wait_for_clipboard(windows_template(pages)), windows_template(pages))
        self.assertIn(SUCCESS_TITLE, self.wait_for_progress_text(program, SUCCESS_TITLE))
        self.keep_screenshot("windows-program-after-a-drop.png")

    def test_drops_that_must_leave_the_clipboard_alone(self):
        # (case, converter to install, its mode, file dropped, title shown, pages left)
        cases = [
            ("converter fails", "stand-in", "fail", "Broken.pdf", "Conversion failed!", 1),
            ("no converter", None, "", "Lonely.pdf", "Application is damaged!", None),
        ]
        for case, converter, mode, name, title, pages_left in cases:
            with self.subTest(case):
                program = self.start_program(**({} if converter else {"converter": None}),
                                             CANTAPLEX_STAND_IN_MODE=mode)
                sentinel = self.seed_clipboard()
                pdf = write_pdf(self.songs / name)

                self.drop(program, pdf, until=self.stand_in_has_run() if converter else None)

                self.assertIn(title, self.wait_for_progress_text(program, title))
                self.assertEqual(self.read_clipboard(), sentinel)
                output = self.songs / pdf.stem
                if pages_left is None:
                    self.assertFalse(output.exists(), "a folder was made with no converter to fill it")
                else:
                    self.assertEqual(len(list(output.iterdir())), pages_left)
                program.stop()
                self.close_other_windows()

    def test_a_folder_path_beyond_260_characters_is_made_and_listed(self):
        # Wine takes plain paths of any length, so this shows that the extended-length
        # calls the program makes there work; when Windows needs them is a unit test.
        program = self.start_program()
        folder = self.songs
        while len(windows_path(folder)) <= 300:
            folder = folder / ("Rehearsal recordings and charts " * 3).strip()
        folder.mkdir(parents=True)
        pdf = write_pdf(folder / "Autumn Song.pdf")
        self.assertGreater(len(windows_path(folder / "Autumn Song")), 300)

        self.drop(program, pdf, until=self.stand_in_has_run())

        output = folder / "Autumn Song"
        pages = [output / "Autumn Song-000001.png", output / "Autumn Song-000002.png"]
        self.assertEqual(sorted(output.iterdir()), pages)
        self.assertEqual(self.wait_for_clipboard(windows_template(pages)), windows_template(pages))
        self.assertIn(SUCCESS_TITLE, self.wait_for_progress_text(program, SUCCESS_TITLE))

    def test_names_windows_would_trim_or_refuse(self):
        # Windows stores "Amazing Grace .pdf"'s folder as "Amazing Grace"; the program
        # names the folder and the converter's root so itself. (Wine does not trim, so
        # what Windows does is checked by the unit tests of the rule.)
        program = self.start_program()
        self.seed_clipboard()
        pdf = write_pdf(self.songs / "Amazing Grace .pdf")

        self.drop(program, pdf, until=self.stand_in_has_run())

        output = self.songs / "Amazing Grace"
        pages = [output / "Amazing Grace-000001.png", output / "Amazing Grace-000002.png"]
        self.assertEqual(recorded_calls(self.converter_log),
                         [[*CONVERTER_OPTIONS, windows_path(pdf), windows_path(output / "Amazing Grace")]])
        self.assertEqual(sorted(output.iterdir()), pages)
        self.assertFalse((self.songs / "Amazing Grace ").exists())
        self.assertEqual(self.wait_for_clipboard(windows_template(pages)), windows_template(pages))
        # The folder window opens in its own time; it is closed before the next
        # drags, whose source window it would otherwise cover when it comes late.
        self.close_window_titled(self.songs.name)

        # A device name, and a name of dots that Windows trims to nothing, are refused
        # before anything is made.
        title = "Cannot convert this PDF!"
        for name, explanation in [("con .pdf", "reserves the name"), ("....pdf", "leaves nothing")]:
            with self.subTest(name):
                sentinel = self.seed_clipboard()
                before = sorted(self.songs.iterdir())
                pdf = write_pdf(self.songs / name)

                self.drop(program, pdf)

                shown = self.wait_for_progress_text(program, title)
                self.assertIn(title, shown)
                self.assertIn(explanation, shown)
                self.assertEqual(self.read_clipboard(), sentinel)
                self.assertEqual(sorted(self.songs.iterdir()), sorted(before + [pdf]))
                self.assertEqual(len(recorded_calls(self.converter_log)), 1)

    def test_a_file_that_is_no_pdf_is_refused(self):
        program = self.start_program()
        sentinel = self.seed_clipboard()
        text_file = self.songs / "Lyrics.txt"
        text_file.write_text("la la la\n")

        self.drop(program, text_file)

        self.assertEqual(recorded_calls(self.converter_log), [])
        self.assertEqual(sorted(self.songs.iterdir()), [text_file])
        self.assertEqual(self.read_clipboard(), sentinel)
        self.assertEqual(self.progress_text(program), "")


if __name__ == "__main__":
    unittest.main()
