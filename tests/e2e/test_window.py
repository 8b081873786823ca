"""The program's window as the desktop sees it: name, class, size, place,
size limits (under a real window manager too), a desktop at 200 %, several
copies at once, closing, and what "Help..." starts."""

import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path


from harness import windows
from harness.case import DesktopTestCase
from harness.file_manager import FileManagerStandIn
from harness.pdfs import write_pdf
from harness.program import CHILD_SIGNALS_IGNORED, recorded_calls, write_chatty_launcher, write_script
from harness.window_manager import Xfwm4, frame_extents
from harness.xserver import SCREEN_HEIGHT, SCREEN_WIDTH

CONTENT_WIDTH, CONTENT_HEIGHT = 460, 400
HELP_BUTTON_CENTRE = (338 + 52, 372 + 12)
LARGEST_SIZE = 16384


def png_size(path):
    header = Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


def artefacts_folder():
    """Where screenshots meant for people go: the build's test folder under
    CTest, otherwise a temporary folder that is kept."""
    folder = os.environ.get("CANTAPLEX_E2E_ARTEFACTS")
    if folder:
        Path(folder).mkdir(parents=True, exist_ok=True)
        return Path(folder)
    return Path(tempfile.mkdtemp(prefix="cantaplex-e2e-artefacts-"))


class WindowTests(DesktopTestCase):
    def start(self, arguments=()):
        installation = self.install_program()
        installation.install_converter()
        return self.start_program(installation, arguments)

    def test_window_name_class_size_and_place(self):
        program = self.start()
        window = program.window

        self.assertEqual(windows.title(self.server, window), "Cantaplex")
        self.assertEqual(windows.window_class(window), ("Cantaplex", "Cantaplex"))
        geometry = windows.geometry_on_screen(self.server, window)
        self.assertEqual((geometry.width, geometry.height), (CONTENT_WIDTH, CONTENT_HEIGHT))
        self.assertEqual((geometry.x, geometry.y),
                         ((SCREEN_WIDTH - CONTENT_WIDTH) // 2, (SCREEN_HEIGHT - CONTENT_HEIGHT) // 2))

        windows.announce_configuration(self.server, window)
        hints = windows.wait_for_size_hints(self.server, window)
        self.assertIsNotNone(hints, "the window has no WM_NORMAL_HINTS")
        self.assertEqual((hints.min_width, hints.min_height), (CONTENT_WIDTH, CONTENT_HEIGHT))
        self.assertEqual((hints.max_width, hints.max_height), (LARGEST_SIZE, LARGEST_SIZE))

        shot = artefacts_folder() / "cantaplex-window.png"
        self.assertTrue(self.server.screenshot(shot, window.id), "could not take a screenshot")
        self.assertEqual(png_size(shot), (CONTENT_WIDTH, CONTENT_HEIGHT))
        print(f"\nscreenshot of the program's window: {shot}", file=sys.stderr)

    def test_close_request_ends_the_program_with_status_zero(self):
        program = self.start()
        self.assertEqual(program.close(timeout=30), 0)

    def test_two_copies_run_side_by_side_and_close_separately(self):
        first = self.start()
        second = self.start()
        self.assertNotEqual(first.window.id, second.window.id)
        for program in (first, second):
            self.assertEqual(windows.title(self.server, program.window), "Cantaplex")

        self.assertEqual(first.close(timeout=30), 0)
        self.assertTrue(second.is_running())
        self.wait_until_idle(second, timeout=30)
        self.assertEqual(second.close(timeout=30), 0)

    def test_arguments_change_nothing(self):
        file_manager = FileManagerStandIn(self.bus, self.folder / "file-manager-calls")
        self.addCleanup(file_manager.close)
        sentinel = self.seed_clipboard()
        pdf = write_pdf(self.songs / "Song.pdf", 2)
        installation = self.install_program()
        converter_log = self.folder / "converter-calls"
        installation.install_recording_converter(converter_log)

        program = self.start_program(installation, arguments=[pdf, "--help", "-v"])
        self.wait_until_idle(program, timeout=30)

        self.assertTrue(program.is_running())
        geometry = windows.geometry_on_screen(self.server, program.window)
        self.assertEqual((geometry.width, geometry.height), (CONTENT_WIDTH, CONTENT_HEIGHT))
        self.assertEqual(recorded_calls(converter_log), [])
        self.assertEqual(sorted(self.songs.iterdir()), [pdf])
        self.assertEqual(list(self.cwd.iterdir()), [])
        self.assertEqual(self.read_clipboard(), sentinel)
        self.assertEqual(file_manager.calls(), [])
        self.assertEqual(recorded_calls(self.xdg_open_log), [])


    def test_help_with_a_lingering_browser_launcher_leaves_the_window_responsive(self):
        # The generic xdg-open runs the browser in the foreground: it lives on.
        launcher_log = self.folder / "lingering-xdg-open-calls"
        write_script(self.folder / "bin/xdg-open", "#!/bin/sh\n"
                     f"printf '%s\\0' \"$@\" >> '{launcher_log}'\n"
                     f"echo >> '{launcher_log}'\n"
                     "sleep 30\n")
        program = self.start(())
        self.click_help(program, launcher_log)

        # The launcher still runs, and the window answers at once all the same.
        self.assertTrue(self.probe.ping(program.window, timeout=1.0), "the window froze after the click")
        self.assertTrue(program.is_running())

    def test_what_help_starts_never_blocks_on_its_output(self):
        # xdg-open starts the browser and ends; the browser writes on long after.
        launcher_log = self.folder / "chatty-xdg-open-calls"
        finished = self.folder / "browser-wrote-everything"
        write_chatty_launcher(self.folder / "bin/xdg-open", launcher_log, finished)
        program = self.start(())
        self.click_help(program, launcher_log)

        deadline = time.monotonic() + 30
        while not finished.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(finished.exists(), "the browser stayed blocked on its standard error")
        self.assertTrue(program.is_running())

    def test_started_with_child_signals_ignored_help_is_not_taken_for_a_failure(self):
        # The browser's launcher ends with status 0; an ignored SIGCHLD inherited from
        # whatever started the program would lose that status, and with it the answer.
        program = self.start_program(self.install_program(), launcher=CHILD_SIGNALS_IGNORED)
        self.click_help(program, self.xdg_open_log)
        self.wait_until_no_child_runs(program)

        self.assertEqual(len(windows.windows_of_process(self.server, program.pid)), 1,
                         "a warning that no browser could be opened came up")
        self.assertTrue(program.is_running())

    def click_help(self, program, launcher_log):
        """Clicks "Help..." and waits until the browser's launcher has been started."""
        self.wait_until_idle(program, timeout=30)
        geometry = windows.geometry_on_screen(self.server, program.window)
        button_x, button_y = HELP_BUTTON_CENTRE
        subprocess.run(["xdotool", "mousemove", str(geometry.x + button_x), str(geometry.y + button_y),
                        "click", "1"], env={**os.environ, **self.environment}, check=True, timeout=30)
        deadline = time.monotonic() + 15
        while not recorded_calls(launcher_log) and time.monotonic() < deadline:
            windows.nudge(self.server.connection, program.window)
            time.sleep(0.05)
        self.assertEqual(len(recorded_calls(launcher_log)), 1, "the click did not start the browser")


class WindowUnderARealWindowManagerTests(DesktopTestCase):
    """Under xfwm4, which frames the window and keeps it within the limits of
    its WM_NORMAL_HINTS when the user resizes it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.window_manager = Xfwm4(cls.server, cls.bus)
        cls.addClassCleanup(cls.window_manager.close)

    def test_the_content_keeps_its_size_limits(self):
        installation = self.install_program()
        installation.install_converter()
        program = self.start_program(installation)
        window = program.window

        self.assertTrue(self.wait_for(lambda: frame_extents(self.server, window), program),
                        "xfwm4 did not frame the window")
        limits = ((CONTENT_WIDTH, CONTENT_HEIGHT), (LARGEST_SIZE, LARGEST_SIZE))
        self.wait_for(lambda: size_limits(window) == limits, program)
        self.assertEqual(size_limits(window), limits, f"with a frame of {frame_extents(self.server, window)}")

        # Shrunk as far as the window manager lets it, the content keeps its least size.
        for width, height, expected in ((700, 600, (700, 600)), (100, 100, (CONTENT_WIDTH, CONTENT_HEIGHT))):
            before = self.content_size(window)
            subprocess.run(["xdotool", "windowsize", str(window.id), str(width), str(height)],
                           env={**os.environ, **self.environment}, check=True, timeout=30)
            self.wait_for(lambda: self.content_size(window) != before, program)
            self.wait_until_idle(program, timeout=30)
            self.assertEqual(self.content_size(window), expected)
        self.assertTrue(program.is_running())

    def content_size(self, window):
        geometry = windows.geometry_on_screen(self.server, window)
        return geometry.width, geometry.height

    def wait_for(self, condition, program, timeout=15.0):
        """Waits until condition() holds, nudging the window meanwhile; returns its last value."""
        deadline = time.monotonic() + timeout
        while not (value := condition()) and time.monotonic() < deadline:
            windows.nudge(self.server.connection, program.window)
            time.sleep(0.05)
        return value


def size_limits(window):
    """The least and the largest size in the window's WM_NORMAL_HINTS."""
    hints = window.get_wm_normal_hints()
    if hints is None or not hints.flags & 0x30:  # PMinSize | PMaxSize
        return None
    return (hints.min_width, hints.min_height), (hints.max_width, hints.max_height)


class WindowOnADesktopAtTwiceTheScaleTests(DesktopTestCase):
    """A desktop at 200 %: the window is twice as large, and drawn at that
    resolution rather than enlarged. (The framework takes the desktop's scale from
    the XSETTINGS, not from the X resources' Xft.dpi.)"""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server.set_desktop_scale(2)

    def test_the_window_is_twice_as_large_and_sharp(self):
        program = self.start_program(self.install_program())
        window = program.window
        size = (2 * CONTENT_WIDTH, 2 * CONTENT_HEIGHT)

        geometry = windows.geometry_on_screen(self.server, window)
        self.assertEqual((geometry.width, geometry.height), size)
        windows.announce_configuration(self.server, window)
        hints = windows.wait_for_size_hints(self.server, window)
        self.assertEqual((hints.min_width, hints.min_height), size)

        self.wait_until_idle(program, timeout=30)
        shot = artefacts_folder() / "cantaplex-window-200-percent.png"
        self.assertTrue(self.server.screenshot(shot, window.id), "could not take a screenshot")
        self.assertEqual(png_size(shot), size)
        # Enlarged, every aligned square of 2 x 2 pixels would be of one colour.
        self.assertGreater(squares_of_several_colours(shot), 2000, "the window was drawn at 100 % and enlarged")


def squares_of_several_colours(png):
    """How many of the image's aligned squares of 2 x 2 pixels are not of one colour."""
    width, height = png_size(png)
    pixels = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], capture_output=True,
                            check=True, timeout=60).stdout
    row = 3 * width
    count = 0
    for y in range(0, height - 1, 2):
        top, bottom = pixels[y * row:(y + 1) * row], pixels[(y + 1) * row:(y + 2) * row]
        for x in range(0, row - 5, 6):
            corner = top[x:x + 3]
            if top[x + 3:x + 6] != corner or bottom[x:x + 3] != corner or bottom[x + 3:x + 6] != corner:
                count += 1
    return count


class WindowWithoutWindowManagerTests(DesktopTestCase):
    """On a bare X server nobody has created the window-manager atoms; JUCE
    only looks them up at start, so the program cannot see a close request.
    This is why the other tests create the atoms first."""

    window_manager_atoms = False

    def test_window_appears_but_a_close_request_is_not_seen(self):
        installation = self.install_program()
        program = self.start_program(installation)
        self.assertEqual(windows.title(self.server, program.window), "Cantaplex")

        # Interns the atoms only now, after the program looked them up.
        self.assertIsNone(program.close(timeout=3))
        self.wait_until_idle(program, timeout=30)
        self.assertTrue(program.is_running())
        program.process.kill()
        program.wait(timeout=10)


if __name__ == "__main__":
    unittest.main()
