"""A long PDF: the window stays alive while the converter works, shows the
pages written so far, takes no second drop, and closing it stops the
converter cleanly."""

import os
import statistics
import time
import unittest

from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.long_runs import hold, let_go, page_count_shown, pages_written, wait_until
from harness.pdfs import write_pdf
from harness.screen_text import progress_text

PAGES = 400


def temporary_files(folder):
    return sorted(path.name for path in folder.iterdir() if path.name.startswith("."))


class LongConversionTests(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.sentinel = self.seed_clipboard()
        installation = self.install_program()
        installation.install_converter()
        self.program = self.start_program(installation)
        self.pdf = write_pdf(self.songs / "Song Book.pdf", PAGES)
        self.output = self.songs / "Song Book"

    def converter(self):
        wait_until(lambda: self.program.converter_pids(), "the converter's start")
        return self.program.converter_pids()[0]

    def hold_converter_after(self, pid, pages):
        wait_until(lambda: pages_written(self.output) >= pages, f"page {pages}")
        hold([pid])
        self.addCleanup(let_go, [pid])

    def shown_page_count(self):
        return page_count_shown(lambda: progress_text(self.server, self.program.window, self.folder))

    def test_the_window_answers_counts_pages_and_refuses_a_second_drop(self):
        self.start_drop(self.program, self.pdf)
        pid = self.converter()

        # While the converter works the window answers at once.
        self.assertTrue(self.probe.ping(self.program.window, timeout=2.0), "no answer while converting")

        self.hold_converter_after(pid, 20)
        delays = []
        for _ in range(7):
            started = time.monotonic()
            self.assertTrue(self.probe.ping(self.program.window, timeout=2.0), "no answer while converting")
            delays.append(time.monotonic() - started)
        self.assertLess(statistics.median(delays), 0.2, f"answers took {delays}")

        first, total = self.shown_page_count()
        self.assertEqual(total, PAGES)
        self.assertGreaterEqual(first, 1)
        self.assertIn("Loading PDF and converting to images", progress_text(self.server, self.program.window, self.folder))

        # A second PDF dropped meanwhile is refused: no folder, no run.
        other = write_pdf(self.songs / "Other.pdf", 1)
        events = self.start_drop(self.program, other)
        self.assertIn("data-get text/uri-list", events, "the program never saw the second drop")
        self.assertEqual(self.program.converter_pids(), [pid])

        let_go([pid])
        self.hold_converter_after(pid, first + 100)
        later, _ = self.shown_page_count()
        self.assertGreater(later, first, "the page count did not go up")
        let_go([pid])

        images = page_images(self.output, "Song Book", PAGES)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertFalse((self.songs / "Other").exists(), "the refused drop made a folder")
        self.assertEqual(sorted(self.output.iterdir()), images)

    def test_closing_midway_stops_the_converter_and_ends_the_program(self):
        self.start_drop(self.program, self.pdf)
        pid = self.converter()
        wait_until(lambda: pages_written(self.output) >= 5, "the first pages")

        started = time.monotonic()
        status = self.program.close(timeout=10.0)
        took = time.monotonic() - started

        self.assertEqual(status, 0, "the program did not end well")
        print(f"\nclosed {took:.2f} s after the request", flush=True)
        self.assertFalse(os.path.exists(f"/proc/{pid}"), "the converter outlived the program")
        self.assertEqual(temporary_files(self.output), [], "temporary files were left")
        self.assertEqual(sorted(self.output.iterdir()), [], "pages of the stopped run got their names")
        self.assertEqual(self.read_clipboard(), self.sentinel)

    def test_a_program_that_dies_midway_takes_its_converter_with_it(self):
        # Killed, or its session gone: the converter sees its input end and stops cleanly.
        self.start_drop(self.program, self.pdf)
        pid = self.converter()
        wait_until(lambda: pages_written(self.output) >= 5, "the first pages")

        self.program.process.kill()
        self.program.process.wait(timeout=30)
        wait_until(lambda: not os.path.exists(f"/proc/{pid}") or b"Z" in self.state_of(pid),
                      "the converter's end", timeout=30.0)
        self.assertEqual(temporary_files(self.output), [], "temporary files were left")
        self.assertEqual(sorted(self.output.iterdir()), [], "pages of the stopped run got their names")

    @staticmethod
    def state_of(pid):
        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                return stat.read().split(b") ")[1][:1]
        except OSError:
            return b""


if __name__ == "__main__":
    unittest.main()
