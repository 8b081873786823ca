"""The program's window as the desktop sees it: name, class, size, place,
size limits, several copies at once, and closing."""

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
from harness.program import recorded_calls, write_script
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

        # The launcher still runs, and the window answers at once all the same.
        self.assertTrue(self.probe.ping(program.window, timeout=1.0), "the window froze after the click")
        self.assertTrue(program.is_running())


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
