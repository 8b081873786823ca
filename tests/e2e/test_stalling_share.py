"""A PDF on a network share that stops answering (a FUSE stand-in,
harness/stalling_share.py, that stalls on the test's word): the window answers
and says what it waits for, goes on when the share answers again, and closing
it while a call waits ends the program at once."""

import os
import subprocess
import time
import unittest

from harness import windows
from harness.case import DesktopTestCase, chordpro_template, page_images
from harness.pdfs import write_pdf
from harness.screen_text import wait_for_progress_text
from harness.stalling_share import StallingShare, unavailable_reason

# "View license", in the window's coordinates at its first size.
LICENSE_BUTTON_CENTRE = (338 + 52, 340 + 12)


class StallingShareTests(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        reason = unavailable_reason()
        if reason:
            raise unittest.SkipTest(reason)
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.share = StallingShare(self.folder)
        self.addCleanup(self.share.close)
        self.sentinel = self.seed_clipboard()
        installation = self.install_program()
        installation.install_converter()
        self.program = self.start_program(installation)
        (self.share.folder / "Set").mkdir()
        write_pdf(self.share.folder / "Set" / "Song.pdf", 3)
        self.pdf = self.share.mount / "Set" / "Song.pdf"

    def shows(self, expected):
        text = wait_for_progress_text(self.server, self.program.window, self.folder, expected)
        self.assertIn(expected, text)
        return text

    def click_license(self):
        geometry = windows.geometry_on_screen(self.server, self.program.window)
        x, y = LICENSE_BUTTON_CENTRE
        subprocess.run(["xdotool", "mousemove", str(geometry.x + x), str(geometry.y + y), "click", "1"],
                       env={**os.environ, **self.environment}, check=True, timeout=30)

    def test_the_window_answers_while_the_share_stalls_and_closes_at_once(self):
        self.share.stall()
        self.start_drop(self.program, self.pdf)
        self.shows("Waiting for the folder")

        # It answers meanwhile: a click shows the license, and the clipboard is as it was.
        self.click_license()
        self.shows("License")
        self.assertTrue(self.probe.ping(self.program.window, timeout=2.0), "no answer while the share stalls")
        self.assertEqual(self.read_clipboard(), self.sentinel)
        self.assertFalse((self.share.folder / "Set" / "Song").exists(), "the folder was made while the share stalled")

        # The share answers again: the drop goes on to its template.
        self.share.answer()
        images = page_images(self.share.mount / "Set" / "Song", "Song", 3)
        self.assertEqual(self.wait_for_clipboard(chordpro_template(images)), chordpro_template(images))
        self.wait_until_idle(self.program)

        # It stalls again while the next drop waits for it: closing the window ends the
        # program at once, though the call it made never comes back.
        self.share.stall()
        self.start_drop(self.program, self.pdf)
        self.shows("Waiting for the folder")

        started = time.monotonic()
        status = self.program.close(timeout=10.0)
        took = time.monotonic() - started

        self.assertEqual(status, 0, "the program did not end well, or not while the share stalled")
        print(f"\nclosed {took:.2f} s after the request", flush=True)
        self.assertTrue(self.share.control.exists(), "the share answered before the program ended")


if __name__ == "__main__":
    unittest.main()
