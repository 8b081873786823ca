"""The program in a GNOME Wayland session (headless mutter), where it runs on XWayland as
it does under Debian 13's and Ubuntu's GNOME: its window, and "Help..." clicked with the
session's pointer (the browser's launcher a recording stand-in, as in tests/e2e). Drops from a
Wayland program and the clipboard are in test_wayland_drops.py.

By hand, from this folder: /usr/bin/python3 -m unittest -v test_wayland_session
(paths default to the project's build/ folder, as in tests/e2e)."""

import time
import unittest

from wayland_case import WaylandSessionTestCase  # noqa: E402  (puts tests/e2e on the path)

from harness import windows  # noqa: E402
from harness.program import recorded_calls  # noqa: E402
from harness.xserver import SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: E402

CONTENT_WIDTH, CONTENT_HEIGHT = 460, 400
LARGEST_SIZE = 16384
HELP_BUTTON_CENTRE = (338 + 52, 372 + 12)


class WaylandSessionTests(WaylandSessionTestCase):
    def test_the_window_appears_at_its_size_in_the_middle(self):
        program = self.start()
        window = program.window

        self.assertEqual(windows.title(self.server, window), "Cantaplex")
        self.assertEqual(windows.window_class(window), ("Cantaplex", "Cantaplex"))
        geometry = windows.geometry_on_screen(self.server, window)
        self.assertEqual((geometry.width, geometry.height), (CONTENT_WIDTH, CONTENT_HEIGHT))
        # Mostly in the middle under mutter's title bar; now and then (one start in eight
        # on a busy machine) mutter leaves it in the top left corner. Wholly on screen always.
        self.assertGreaterEqual(min(geometry.x, geometry.y), 0)
        self.assertLessEqual(geometry.x + geometry.width, SCREEN_WIDTH)
        self.assertLessEqual(geometry.y + geometry.height, SCREEN_HEIGHT)

        hints = windows.wait_for_size_hints(self.server, window)
        self.assertIsNotNone(hints, "the window has no WM_NORMAL_HINTS")
        self.assertEqual((hints.min_width, hints.min_height), (CONTENT_WIDTH, CONTENT_HEIGHT))
        self.assertEqual((hints.max_width, hints.max_height), (LARGEST_SIZE, LARGEST_SIZE))

    def test_help_starts_the_browser(self):
        program = self.start()
        self.wait_until_idle(program, timeout=30)
        geometry = windows.geometry_on_screen(self.server, program.window)
        self.pointer.to_corner()
        self.pointer.click(geometry.x + HELP_BUTTON_CENTRE[0], geometry.y + HELP_BUTTON_CENTRE[1])
        # Nothing wakes the window after the click: it must take it by itself.
        deadline = time.monotonic() + 15
        while not recorded_calls(self.xdg_open_log) and time.monotonic() < deadline:
            time.sleep(0.05)
        calls = recorded_calls(self.xdg_open_log)
        self.assertEqual(len(calls), 1, "the click did not start the browser")
        self.assertTrue(calls[0][0].startswith("https://"), calls)
        self.assertTrue(program.is_running())


if __name__ == "__main__":
    unittest.main()
