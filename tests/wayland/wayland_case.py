"""The base of the Wayland session tests: DesktopTestCase (tests/e2e) with mutter's
session in place of the Xvfb, a virtual pointer, drops from a Wayland program, and the
clipboard as a Wayland program reads it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import windows  # noqa: E402
from harness.case import DesktopTestCase, has_failed  # noqa: E402
from harness.session_bus import SessionBus  # noqa: E402
from harness.windows import EventLoopProbe  # noqa: E402

from wayland_drag import DropDataWatch, WaylandDragSource  # noqa: E402
from wayland_session import MutterSession, VirtualInput, XWaylandDisplay  # noqa: E402

UTF8_TEXT = "text/plain;charset=utf-8"


def folder_uri(path):
    """file:// URI with every byte but unreserved characters and '/' escaped."""
    return "file://" + quote(str(path).encode("utf-8"), safe="/")


def wayland_clipboard(environment, timeout=5.0):
    """The clipboard's UTF-8 text as a Wayland program reads it (wl-paste), as bytes; None
    when it holds none or nobody served it in time."""
    try:
        result = subprocess.run(["wl-paste", "--no-newline", "--type", UTF8_TEXT],
                                env={**os.environ, **environment}, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout if result.returncode == 0 else None


class WaylandSessionTestCase(DesktopTestCase):
    """DesktopTestCase with mutter's session in place of the Xvfb: the program and the
    harness's X11 tools use its XWayland display."""

    @classmethod
    def setUpClass(cls):
        cls.session_folder = Path(tempfile.mkdtemp(prefix="cantaplex-wayland-session-"))
        cls.addClassCleanup(shutil.rmtree, cls.session_folder, ignore_errors=True)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.close)
        cls.mutter = MutterSession(cls.bus, cls.session_folder)
        cls.addClassCleanup(cls.mutter.close)
        cls.server = XWaylandDisplay(cls.mutter)
        cls.addClassCleanup(cls.server.close)
        cls.pointer = VirtualInput(cls.mutter)
        cls.addClassCleanup(cls.pointer.close)
        cls.probe = EventLoopProbe(cls.server)
        cls.addClassCleanup(cls.probe.close)

    def tearDown(self):
        if has_failed(self):
            shutil.copy(self.mutter.log_path, self.folder)
        super().tearDown()

    def start(self):
        installation = self.install_program()
        installation.install_converter()
        program = self.start_program(installation)
        self.wait_until_placed(program)
        return program

    def wait_until_placed(self, program, timeout=30.0):
        """Waits until mutter manages the window: it has framed and placed it (its frame's
        extents) and shown it (WM_STATE), so where the window is now is where it stays."""
        deadline = time.monotonic() + timeout
        names = ("_NET_FRAME_EXTENTS", "WM_STATE")
        while not all(program.window.get_full_property(self.server.atom(name), 0) for name in names):
            if time.monotonic() >= deadline:
                raise AssertionError(f"mutter did not frame and show the window within {timeout} s")
            time.sleep(0.02)

    def drop_from_wayland(self, program, *paths, answer_late=0.0):
        """Drops paths from a Wayland program's window onto the program's window, away from
        the middle of the screen, where the compositor puts the drag source, and waits until
        the program has taken the drop. answer_late: seconds the source holds back its
        answer to the drag over itself (wayland_drag_source.py)."""
        self.pointer.to_corner()
        source = WaylandDragSource(self.environment, paths, answer_late=answer_late)
        watch = DropDataWatch(self.server.name, program.window.id)
        try:
            geometry = windows.geometry_on_screen(self.server, program.window)
            events = source.drop_on(self.pointer, geometry.x + geometry.width // 8, geometry.y + geometry.height // 2,
                                    watch.wait)
        finally:
            watch.close()
            source.close()
        self.assertFalse([event for event in events if event.startswith("drag-failed")], events)
        # The framework ends the exchange before it hands the drop on; an answer to a
        # ping comes after that.
        self.assertTrue(self.probe.ping(program.window, timeout=30.0), "the window does not answer after the drop")
        return events

    def wait_for_wayland_clipboard(self, expected, timeout=120.0):
        """Reads the clipboard until it holds expected (bytes) or timeout seconds passed;
        returns the last read. The program serves it only once it has converted."""
        deadline = time.monotonic() + timeout
        text = None
        while time.monotonic() < deadline:
            text = wayland_clipboard(self.environment)
            if text == expected:
                return text
            time.sleep(0.1)
        return text


