"""The Windows program's window under Wine, as a user meets it: title, size,
the panel drawn, the icon, and two copies side by side."""

import os
import subprocess
import unittest

from wine_desktop import WINDOWS_BUILD, WineDesktopTestCase, panel_bounds, windows
from wine import BASE_ENVIRONMENT  # on the path once wine_desktop is imported

ALICE_BLUE = (0xF0, 0xF8, 0xFF)
# The "Help..." button's centre, in the panel's coordinates at its first size.
HELP_BUTTON_CENTRE = (390, 384)


class WindowTests(WineDesktopTestCase):
    def test_window_is_titled_and_its_panel_drawn_at_its_first_size(self):
        program = self.start_program()
        self.assertEqual(windows.title(self.server, program.window), "Cantaplex")

        panel = self.panel_image(program)
        self.assertEqual(panel.size, (460, 400), "the client area is the panel's first size")
        # (x, y, what is there): the separator row, the background around it,
        # the logo's orange note sheet, and the progress area's own colour.
        separator = [panel.getpixel((x, 108)) for x in (12, 200, 449)]
        self.assertEqual(separator, [ALICE_BLUE] * 3)
        self.assertNotEqual(panel.getpixel((11, 108)), ALICE_BLUE)
        self.assertNotEqual(panel.getpixel((450, 108)), ALICE_BLUE)
        logo = panel.crop((32, 8, 426, 96))
        self.assertTrue(any(red > 200 and 80 < green < 180 and blue < 90
                            for red, green, blue in logo.getdata()), "no orange logo in the logo area")
        self.assertNotEqual(panel.getpixel((200, 250)), panel.getpixel((200, 150)),
                            "the progress area is not drawn")

    def test_window_shows_the_program_files_icon(self):
        program = self.start_program()
        icon = program.window.get_full_property(self.server.atom("_NET_WM_ICON"), windows.Xatom.CARDINAL)
        self.assertIsNotNone(icon, "Wine found no icon in the program file")
        sizes, values, index = [], icon.value, 0
        while index + 2 <= len(values):
            width, height = values[index], values[index + 1]
            sizes.append((width, height))
            index += 2 + width * height
        self.assertIn((32, 32), sizes)

    def test_two_copies_run_side_by_side(self):
        first = self.start_program()
        second = self.start_program()
        self.assertNotEqual(first.window.id, second.window.id)
        self.assertIsNone(first.process.poll())
        self.assertIsNone(second.process.poll())

    def test_progress_area_starts_empty(self):
        program = self.start_program()
        self.assertEqual(self.progress_text(program), "")


    def test_help_reports_a_browser_that_cannot_be_started(self):
        # Without Wine's browser launcher the shell refuses the address. The shell is
        # asked on a thread of its own; its answer must come back to the window.
        program = self.start_program(
            WINEDLLOVERRIDES=BASE_ENVIRONMENT["WINEDLLOVERRIDES"] + ";winebrowser.exe=d")
        screen = self.screenshot()
        box = self._window_box(program)
        bounds = panel_bounds(screen.crop(box))
        self.assertIsNotNone(bounds, "the panel is not on the screen")
        x = box[0] + bounds[0] + HELP_BUTTON_CENTRE[0]
        y = box[1] + bounds[1] + HELP_BUTTON_CENTRE[1]

        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"],
                       env={**os.environ, **self.environment}, check=True, timeout=30)

        self.assertIsNotNone(self.wait_for_window_titled("Warning"),
                             "no warning box after the browser could not be started")


class WindowAt150PercentTests(WineDesktopTestCase):
    def test_the_panel_is_one_and_a_half_times_as_large(self):
        # Windows' 150 %: 144 dots per inch for the user. The program is aware of each
        # monitor's scale, so it draws at that size rather than being enlarged.
        result = self.run_windows_program("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                          "/t", "REG_DWORD", "/d", "144", "/f")
        self.assertEqual(result.returncode, 0, result.stderr)
        program = self.start_program()

        self.assertEqual(self.panel_image(program).size, (689, 600))
        self.keep_screenshot("cantaplex-wine-150-percent.png")


class ShellThreadTests(WineDesktopTestCase):
    def test_windows_made_on_the_shells_thread_answer_between_requests(self):
        # Other programs' broadcasts, and the end of the session, wait for every window.
        check = WINDOWS_BUILD / "tests/windows/shell-request-queue-check.exe"
        result = subprocess.run(["wine", str(check)], env=self.program_environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout.decode("utf-8", "replace"))
        self.assertIn(b"answered", result.stdout)


if __name__ == "__main__":
    unittest.main()
