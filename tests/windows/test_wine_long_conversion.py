"""A long PDF converted by the Windows program under Wine: the window answers
and draws the pages written so far while the converter works, takes no
second drop, and closing it stops the converter cleanly."""

import os
import time
import unittest

from wine_desktop import CONVERTER, WineDesktopTestCase, windows_template  # puts the harness on the path

from harness import windows  # noqa: E402
from harness.long_runs import hold, let_go, page_count_shown, pages_written, wait_until  # noqa: E402
from harness.pdfs import write_pdf  # noqa: E402

PAGES = 300


class LongConversionTests(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        self.sentinel = self.seed_clipboard()
        self.program = self.start_program(converter=CONVERTER)
        self.pdf = write_pdf(self.songs / "Song Book.pdf", PAGES)
        self.output = self.songs / "Song Book"

    def hold_converter_after(self, pages):
        wait_until(lambda: pages_written(self.output) >= pages, f"page {pages}")
        pids = self.converter_pids()
        hold(pids)
        self.addCleanup(let_go, pids)
        return pids

    def shown_page_count(self):
        return page_count_shown(lambda: self.progress_text(self.program))

    def test_the_window_answers_counts_pages_and_refuses_a_second_drop(self):
        self.start_drop(self.program, self.pdf)

        held = self.hold_converter_after(10)
        self.assertTrue(self.probe.ping(self.program.window, timeout=2.0), "no answer while converting")
        first, total = self.shown_page_count()
        self.assertEqual(total, PAGES)

        other = write_pdf(self.songs / "Other.pdf", 1)
        self.start_drop(self.program, other)

        let_go(held)
        self.hold_converter_after(first + 60)
        later, _ = self.shown_page_count()
        self.assertGreater(later, first, "the page count did not go up")
        let_go(self.converter_pids())

        self.wait_until_converted(self.program)
        pages = [self.output / f"Song Book-{page:06d}.png" for page in range(1, PAGES + 1)]
        self.assertEqual(self.wait_for_clipboard(windows_template(pages)), windows_template(pages))
        self.assertEqual(sorted(self.output.iterdir()), pages)
        self.assertFalse((self.songs / "Other").exists(), "the refused drop made a folder")

    def test_closing_midway_stops_the_converter_and_ends_the_program(self):
        self.start_drop(self.program, self.pdf)
        wait_until(lambda: pages_written(self.output) >= 5, "the first pages")
        converters = self.converter_pids()

        started = time.monotonic()
        windows.request_close(self.server, self.program.window)
        status = self.program.wait(30.0)
        print(f"\nclosed {time.monotonic() - started:.2f} s after the request", flush=True)

        self.assertEqual(status, 0, "the program did not end well")
        wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in converters),
                      "the converter's end", timeout=30.0)
        self.assertEqual([path.name for path in self.output.iterdir()], [],
                         "temporary files or pages of the stopped run were left")
        self.assertEqual(self.read_clipboard(), self.sentinel)


if __name__ == "__main__":
    unittest.main()
