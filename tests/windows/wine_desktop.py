"""The base of the tests of the Windows program: a private Xvfb and a private
Wine prefix per test class, the program copied into a folder of its own with
the converter of a test's choosing, real XDND drops from a GTK window, the
clipboard read with xclip and the screen read with OCR."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "e2e"), str(HERE.parent / "wine")]

from harness import windows  # noqa: E402
from harness.case import ClipboardSteps, chordpro_template, has_failed, keep_evidence  # noqa: E402
from harness.drag import DragSource  # noqa: E402
from harness.windows import EventLoopProbe, geometry_on_screen  # noqa: E402
from harness.xserver import XServer  # noqa: E402
from PIL import Image  # noqa: E402
from wine import WinePrefix, windows_path  # noqa: E402

WINDOWS_BUILD = Path(os.environ.get("CANTAPLEX_WINDOWS_BUILD", HERE.parents[1] / "build-windows"))
PROGRAM = WINDOWS_BUILD / "Cantaplex_artefacts/Release/Cantaplex.exe"
CONVERTER = PROGRAM.parent / ".Contents/Resources/pdftopng.exe"
STAND_IN_CONVERTER = WINDOWS_BUILD / "tests/windows/pdftopng-stand-in.exe"
FIXTURES = Path(os.environ.get("CANTAPLEX_FIXTURES", HERE.parent / "fixtures/pdf"))
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

PANEL_COLOUR = (0x36, 0x36, 0x36)
# The progress area, in the panel's coordinates at its first size.
PROGRESS_AREA = (4, 170, 446, 160)


def windows_template(images):
    """The clipboard text for these page images, with the paths as the Windows
    program sees them."""
    return chordpro_template([windows_path(image) for image in images])


# The options the program gives its converter before the PDF and the PNG root.
CONVERTER_OPTIONS = ["-progress", "-stop-at-eof"]


def recorded_calls(log_path):
    """The argument lists the stand-in converter was called with."""
    log_path = Path(log_path)
    if not log_path.exists():
        return []
    return [[part.decode("utf-8") for part in line.split(b"\0")[:-1]]
            for line in log_path.read_bytes().split(b"\n") if line]


def panel_bounds(image):
    """The bounding box (x, y, width, height) of the panel's background colour:
    the panel fills the window's client area, and nothing else on the screen
    has that colour."""
    mask = Image.new("1", image.size)
    mask.putdata([pixel[:3] == PANEL_COLOUR for pixel in image.getdata()])
    box = mask.getbbox()
    if box is None:
        return None
    left, top, right, bottom = box
    return left, top, right - left, bottom - top


class Installation:
    """The program in a folder whose name has a space and a non-ASCII letter,
    with its converter where it looks for it."""

    def __init__(self, folder):
        self.folder = Path(folder) / "Programme ä" / "Cantaplex"
        self.resources = self.folder / ".Contents" / "Resources"
        self.resources.mkdir(parents=True)
        self.executable = self.folder / "Cantaplex.exe"
        shutil.copy2(PROGRAM, self.executable)
        self.converter = self.resources / "pdftopng.exe"

    def install_converter(self, path=STAND_IN_CONVERTER):
        shutil.copy2(path, self.converter)


class RunningProgram:
    def __init__(self, server, executable, environment, log_folder):
        self.server = server
        with open(Path(log_folder) / "wine-output.txt", "ab") as output:
            self.process = subprocess.Popen(["wine", str(executable)], env=environment,
                                            stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        self.window = windows.wait_for_window(server, self.process.pid, timeout=60.0,
                                              is_alive=lambda: self.process.poll() is None)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)


class WineDesktopTestCase(ClipboardSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()
        cls.addClassCleanup(cls.server.close)
        cls.prefix = WinePrefix()
        cls.addClassCleanup(cls.prefix.close)
        cls.prefix.start(cls.server.name)
        cls.probe = EventLoopProbe(cls.server)
        cls.addClassCleanup(cls.probe.close)

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="cantaplex-wine-"))
        self.songs = self.folder / "Lieder für Åsa"
        self.songs.mkdir()
        self.converter_log = self.folder / "converter-calls"
        self.environment = self.server.environment()
        self.program_environment = {
            **os.environ, **self.prefix.environment(self.server.name),
            "CANTAPLEX_STAND_IN_LOG": str(self.converter_log),
        }
        self.programs = []

    def tearDown(self):
        failed = has_failed(self)
        if failed:
            keep_evidence(self, self.server, self.folder)
        for program in self.programs:
            program.stop()
        self.close_other_windows()
        if not failed:
            shutil.rmtree(self.folder, ignore_errors=True)

    # --- the program -------------------------------------------------------

    def start_program(self, converter=STAND_IN_CONVERTER, **environment):
        installation = Installation(self.folder / f"program-{len(self.programs) + 1}")
        if converter is not None:
            installation.install_converter(converter)
        return self.start_executable(installation.executable, **environment)

    def start_executable(self, executable, **environment):
        program = RunningProgram(self.server, executable, {**self.program_environment, **environment},
                                 log_folder=self.folder)
        self.programs.append(program)
        return program

    def run_windows_program(self, *command, timeout=300):
        """Runs a Windows program to its end under this class's Wine prefix."""
        return subprocess.run(["wine", *map(str, command)],
                              env={**os.environ, **self.prefix.environment(self.server.name)},
                              capture_output=True, timeout=timeout)

    def drop(self, program, *paths, until=None):
        """Drops paths onto the program's window from a GTK drag source and
        waits until the program has handled the drop: first until until() holds,
        when given (the program makes its folder calls off its message thread, so
        the converter it runs starts a while after the drop), then until no
        converter runs and the window has settled."""
        self.start_drop(program, *paths)
        deadline = time.monotonic() + 120
        while until is not None and not until():
            if time.monotonic() >= deadline:
                raise AssertionError("the drop did not get as far as the test waits for within 120 s")
            time.sleep(0.02)
        self.wait_until_converted(program)

    def stand_in_has_run(self):
        """For drop(): the stand-in converter has been started once more than now."""
        calls = len(recorded_calls(self.converter_log))
        return lambda: len(recorded_calls(self.converter_log)) > calls

    def start_drop(self, program, *paths):
        """Drops paths and returns the drag source's events as soon as the drag is over."""
        source = DragSource(self.environment, paths)
        try:
            geometry = geometry_on_screen(self.server, program.window)
            return source.drop_on(geometry.x + geometry.width // 2, geometry.y + geometry.height // 2,
                                  expect_target=program.window.id)
        finally:
            source.close()

    def converter_pids(self):
        """Wine's processes for a converter of this test's programs (their command
        lines carry the test's folder)."""
        pids = []
        for entry in Path("/proc").iterdir():
            try:
                command = (entry / "cmdline").read_bytes().decode("utf-8", "replace")
            except OSError:
                continue
            if "pdftopng" in command and self.folder.name in command:
                pids.append(int(entry.name))
        return pids

    def wait_until_converted(self, program, timeout=120.0):
        """Waits until no converter runs and the window has then answered promptly for
        a while, so that the program has seen the end and shown the result."""
        deadline = time.monotonic() + timeout
        while self.converter_pids():
            if time.monotonic() >= deadline:
                raise AssertionError(f"the converter still runs after {timeout} s")
            time.sleep(0.02)
        self.probe.wait_until_idle(program.window, timeout=max(1.0, deadline - time.monotonic()))

    # --- what the user sees ------------------------------------------------

    def screenshot(self, name="screen.png"):
        path = self.folder / name
        self.assertTrue(self.server.screenshot(path), "could not take a screenshot")
        return Image.open(path).convert("RGB")

    def keep_screenshot(self, name):
        """A screenshot for people to look at, kept in the build's test folder
        (CANTAPLEX_E2E_ARTEFACTS) when there is one."""
        folder = os.environ.get("CANTAPLEX_E2E_ARTEFACTS")
        if folder:
            Path(folder).mkdir(parents=True, exist_ok=True)
            self.server.screenshot(Path(folder) / name)

    def panel_image(self, program):
        """The panel as it is on the screen, cut out of a screenshot."""
        screen = self.screenshot()
        bounds = panel_bounds(screen.crop(self._window_box(program)))
        self.assertIsNotNone(bounds, "the panel is not on the screen")
        left, top = self._window_box(program)[:2]
        x, y, width, height = bounds
        return screen.crop((left + x, top + y, left + x + width, top + y + height))

    def progress_text(self, program):
        """The progress area's text, read from the screen with OCR."""
        x, y, width, height = PROGRESS_AREA
        area = self.panel_image(program).crop((x, y, x + width, y + height))
        area = area.convert("L").resize((width * 3, height * 3), Image.LANCZOS)
        area = Image.eval(area, lambda value: 255 - value)  # dark text on light for OCR
        path = self.folder / "progress-area.png"
        area.save(path)
        result = subprocess.run(["tesseract", str(path), "-"], capture_output=True, text=True,
                                timeout=60, check=True)
        return " ".join(result.stdout.split())

    def wait_for_progress_text(self, program, expected, timeout=20.0):
        """Reads the progress area until it shows expected (the window repaints
        on a timer under Wine, so a message may take a moment)."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.progress_text(program)
            if expected in text or time.monotonic() > deadline:
                return text
            time.sleep(0.2)

    def _window_box(self, program):
        geometry = geometry_on_screen(self.server, program.window)
        return (geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height)

    def windows_titled(self, title):
        found = []
        for window in self.server.root.query_tree().children:
            try:
                if windows.title(self.server, window) == title and \
                        window.get_attributes().map_state == windows.X.IsViewable:
                    found.append(window)
            except Exception:  # closed while we looked
                continue
        return found

    def wait_for_window_titled(self, title, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows_titled(title)
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    def close_window_titled(self, title, timeout=20.0):
        """Waits for the window titled so, ends its client and waits until it is gone."""
        window = self.wait_for_window_titled(title, timeout)
        self.assertIsNotNone(window, f"no window titled {title!r} appeared")
        window.kill_client()
        self.server.connection.sync()
        deadline = time.monotonic() + timeout
        while self.windows_titled(title):
            self.assertLess(time.monotonic(), deadline, f"the window titled {title!r} stays open")
            time.sleep(0.1)

    def close_other_windows(self):
        """Ends the clients of every window left on the screen (the folder
        windows the program opened), so the next test starts on an empty
        screen. Wine's clipboard lives in its desktop process, which has no
        window here and is left alone."""
        for window in self.server.root.query_tree().children:
            try:
                if window.get_attributes().map_state == windows.X.IsViewable:
                    window.kill_client()
            except Exception:  # closed while we looked
                continue
        self.server.connection.sync()
