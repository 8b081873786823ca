"""The base of every end-to-end test: a private X server and session bus per
test class, a fresh folder per test, the program started on demand, and a
screenshot when a test fails."""

import os
import shlex
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

from . import clipboard
from .drag import DragSource
from .program import Installation, RunningProgram, children, command_line, write_script
from .session_bus import SessionBus
from .windows import EventLoopProbe, geometry_on_screen, nudge
from .xserver import XServer


def chordpro_template(images):
    """The text the program puts on the clipboard for these page images."""
    return "\n" + "".join(f'\n{{songpartname: {page}}}\n{{image: "{image}" }}\n'
                          for page, image in enumerate(images, start=1))


def page_images(folder, base_name, pages):
    return [Path(folder) / f"{base_name}-{page:06d}.png" for page in range(1, pages + 1)]


def has_failed(test_case):
    """Whether this test (or one of its subtests) has failed so far."""
    result = getattr(getattr(test_case, "_outcome", None), "result", None)
    if result is None:
        return False
    return any(test is test_case or getattr(test, "test_case", None) is test_case
               for test, _ in result.errors + result.failures)


def keep_evidence(test_case, server, folder):
    """After a failure: a screenshot in the test's folder, and where to find both."""
    shot = folder / "failure-screenshot.png"
    if server.screenshot(shot):
        print(f"\n{test_case.id()}: screenshot of the failure: {shot}", file=sys.stderr)
    print(f"{test_case.id()}: the test's files are kept in {folder}", file=sys.stderr)


class ClipboardSteps:
    """Seeding and reading the CLIPBOARD of the test's X server, for test
    cases that keep its environment in self.environment."""

    def seed_clipboard(self):
        sentinel = clipboard.Sentinel(self.environment)
        self.addCleanup(sentinel.close)
        return sentinel.TEXT

    def read_clipboard(self):
        return clipboard.read(self.environment)

    def wait_for_clipboard(self, expected, timeout=120.0):
        return clipboard.wait_for(self.environment, expected, timeout)


class DesktopTestCase(ClipboardSteps, unittest.TestCase):
    window_manager_atoms = True

    @classmethod
    def setUpClass(cls):
        cls.server = XServer(with_window_manager_atoms=cls.window_manager_atoms)
        cls.addClassCleanup(cls.server.close)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.close)
        cls.probe = EventLoopProbe(cls.server)
        cls.addClassCleanup(cls.probe.close)

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="cantaplex-e2e-"))
        self.addCleanup(self._remove_folder_unless_failed)
        self.environment = {**self.server.environment(), **self.bus.environment()}
        self.cwd = self._make_folder("cwd")
        self.home = self._make_folder("home")
        self.songs = self._make_folder("songs")
        # Every test gets a recording xdg-open first on PATH, so the program
        # never opens a real application.
        self.xdg_open_log = self.folder / "xdg-open-calls"
        bin_folder = self._make_folder("bin")
        write_script(bin_folder / "xdg-open", "#!/bin/sh\n"
                     f"printf '%s\\0' \"$@\" >> {shlex.quote(str(self.xdg_open_log))}\n"
                     f"echo >> {shlex.quote(str(self.xdg_open_log))}\n")
        self.program_environment = {
            **{key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY")},
            **self.environment,
            "HOME": str(self.home),
            "PATH": f"{bin_folder}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}",
        }
        self.programs = []
        self.installations = 0

    def tearDown(self):
        self.failed = has_failed(self)
        if self.failed:
            keep_evidence(self, self.server, self.folder)
        for program in self.programs:
            program.stop()


    def _remove_folder_unless_failed(self):
        if not getattr(self, "failed", True):
            shutil.rmtree(self.folder, ignore_errors=True)

    def _make_folder(self, name):
        path = self.folder / name
        path.mkdir(parents=True, exist_ok=True)
        return path

    # --- the program -------------------------------------------------------

    def install_program(self):
        """A fresh copy of the program in a folder of its own."""
        self.installations += 1
        return Installation(self.folder / f"program-{self.installations}")

    def start_program(self, installation, arguments=(), launcher=()):
        program = RunningProgram(self.server, installation, self.program_environment,
                                 cwd=self.cwd, output_folder=installation.folder,
                                 arguments=arguments, launcher=launcher)
        self.programs.append(program)
        return program

    # --- dropping files ----------------------------------------------------

    def drop(self, program, *paths):
        """Drops paths onto the program's window from a GTK drag source and
        waits until the program has handled the drop."""
        events = self.start_drop(program, *paths)
        self.wait_until_idle(program)
        return events

    def start_drop(self, program, *paths):
        """Drops paths and returns the drag source's events as soon as the drag is over."""
        source = DragSource(self.environment, paths)
        try:
            geometry = geometry_on_screen(self.server, program.window)
            return source.drop_on(geometry.x + geometry.width // 2,
                                  geometry.y + geometry.height // 2,
                                  expect_target=program.window.id,
                                  nudge=lambda: nudge(self.server.connection, program.window))
        finally:
            source.close()

    def wait_until_idle(self, program, timeout=120.0):
        """Waits until the program's folder calls and its converter have ended and its
        window has then answered promptly for a while (so it has seen the end and shown
        the result). From a drop to the converter's end one of them always runs: each
        folder call is a child process forked by the program, and the next call or the
        converter is started as the one before is reaped."""
        deadline = time.monotonic() + timeout
        # An answer to a ping means that the window has taken the events sent before it,
        # the drop's among them.
        self.probe.ping(program.window, timeout)
        while program.converter_pids() or program.folder_call_pids():
            if time.monotonic() >= deadline:
                raise AssertionError(f"the converter still runs after {timeout} s")
            time.sleep(0.02)
        self.probe.wait_until_idle(program.window, max(1.0, deadline - time.monotonic()))

    def wait_until_no_child_runs(self, program, timeout=120.0):
        """Waits until every program the program started (a converter, a launcher) has
        ended and been reaped, which it does on a timer, and then until its window has
        settled, so that it has acted on how they ended. (The time allowed is a guard
        for a machine under heavy load, not a speed the program must reach.)"""
        deadline = time.monotonic() + timeout
        while running := children(program.pid):
            if time.monotonic() >= deadline:
                answers = self.probe.ping(program.window, timeout=5.0)
                raise AssertionError(f"the program's children still run after {timeout} s: "
                                     + ", ".join(command_line(pid) for pid in running)
                                     + f"; its window {'answers' if answers else 'does not answer'}")
            nudge(self.server.connection, program.window)
            time.sleep(0.02)
        self.probe.wait_until_idle(program.window, max(1.0, deadline - time.monotonic()))
