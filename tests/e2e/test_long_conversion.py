"""A long PDF: the window stays alive while the converter works, shows the
pages written so far, takes no second drop, and closing it stops the
converter cleanly."""

import os
import re
import signal
import statistics
import time
import unittest

from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.drag import DragSource
from harness.pdfs import write_pdf
from harness.screen_text import progress_text
from harness.windows import geometry_on_screen, nudge

PAGES = 400


def temporary_files(folder):
    return sorted(path.name for path in folder.iterdir() if path.name.startswith("."))


def pages_written(folder):
    """Pages the converter has finished so far (its hidden temporary files)."""
    return sum(1 for path in folder.iterdir() if path.name.endswith(".part"))


class LongConversionTests(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.sentinel = self.seed_clipboard()
        installation = self.install_program()
        installation.install_converter()
        self.program = self.start_program(installation)
        self.pdf = write_pdf(self.songs / "Song Book.pdf", PAGES)
        self.output = self.songs / "Song Book"

    def start_drop(self, pdf):
        """Drops pdf and returns as soon as the drag is over, without waiting for the program."""
        source = DragSource(self.environment, [pdf])
        try:
            geometry = geometry_on_screen(self.server, self.program.window)
            return source.drop_on(geometry.x + geometry.width // 2, geometry.y + geometry.height // 2,
                                  expect_target=self.program.window.id,
                                  nudge=lambda: nudge(self.server.connection, self.program.window))
        finally:
            source.close()

    def wait_for(self, condition, what, timeout=120.0):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{what} did not happen within {timeout} s")
            time.sleep(0.005)

    def converter(self):
        self.wait_for(lambda: self.program.converter_pids(), "the converter's start")
        return self.program.converter_pids()[0]

    def hold_converter_after(self, pid, pages):
        """Stops the converter (SIGSTOP) once it has written this many pages, so the
        test looks at the middle of the run however fast the machine is."""
        self.wait_for(lambda: self.output.exists() and pages_written(self.output) >= pages,
                      f"page {pages}")
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.kill(pid, signal.SIGCONT) if os.path.exists(f"/proc/{pid}") else None)

    def shown_page_count(self):
        """The "Page N of M" line of the progress area, as numbers."""
        text = ""
        for _ in range(50):  # the window paints the newest line on its next frame
            text = progress_text(self.server, self.program.window, self.folder)
            match = re.search(r"Page (\d+) of (\d+)", text)
            if match:
                return int(match.group(1)), int(match.group(2))
            time.sleep(0.1)
        self.fail(f"no page count in the progress area: {text!r}")

    def test_the_window_answers_counts_pages_and_refuses_a_second_drop(self):
        self.start_drop(self.pdf)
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
        events = self.start_drop(other)
        self.assertIn("data-get text/uri-list", events, "the program never saw the second drop")
        self.assertEqual(self.program.converter_pids(), [pid])

        os.kill(pid, signal.SIGCONT)
        self.hold_converter_after(pid, first + 100)
        later, _ = self.shown_page_count()
        self.assertGreater(later, first, "the page count did not go up")
        os.kill(pid, signal.SIGCONT)

        images = page_images(self.output, "Song Book", PAGES)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.assertFalse((self.songs / "Other").exists(), "the refused drop made a folder")
        self.assertEqual(sorted(self.output.iterdir()), images)

    def test_closing_midway_stops_the_converter_and_ends_the_program(self):
        self.start_drop(self.pdf)
        pid = self.converter()
        self.wait_for(lambda: self.output.exists() and pages_written(self.output) >= 5, "the first pages")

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
        self.start_drop(self.pdf)
        pid = self.converter()
        self.wait_for(lambda: self.output.exists() and pages_written(self.output) >= 5, "the first pages")

        self.program.process.kill()
        self.program.process.wait(timeout=30)
        self.wait_for(lambda: not os.path.exists(f"/proc/{pid}") or b"Z" in self.state_of(pid),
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
