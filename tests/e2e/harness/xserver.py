"""A private Xvfb server for one group of tests."""

import os
import struct
import subprocess
import sys

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror

from .processes import read_line

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024

# A window manager creates these atoms; JUCE only looks them up (it never
# creates them), so on a bare server it would ignore close requests.
WINDOW_MANAGER_ATOMS = (
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_TAKE_FOCUS",
    "_NET_WM_PING",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
)


class XConnection:
    """What the tests ask of an X display they hold a connection to (self.connection)."""

    @property
    def root(self):
        return self.connection.screen().root

    def atom(self, name):
        return self.connection.intern_atom(name)

    def atom_exists(self, name):
        return self.connection.intern_atom(name, only_if_exists=True) != 0


class XServer(XConnection):
    """Xvfb on a display number of its own choosing (-displayfd), so tests
    can run side by side. -noreset keeps interned atoms alive even when every
    client has disconnected."""

    def __init__(self, with_window_manager_atoms=True, start_timeout=20.0):
        read_end, write_end = os.pipe()
        with os.fdopen(read_end, "rb") as reader:
            try:
                self.process = subprocess.Popen(
                    [
                        "Xvfb",
                        "-displayfd", str(write_end),
                        "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
                        "-nolisten", "tcp",
                        "-noreset",
                    ],
                    pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL,
                )
            finally:
                os.close(write_end)
            number = read_line(reader, start_timeout)
        if not number:
            self.process.kill()
            self.process.wait(timeout=10)
            raise RuntimeError("Xvfb did not report a display number")
        self.name = f":{number}"
        # This connection stays open for the server's lifetime: tests use it
        # to inspect windows and send client messages.
        self.connection = xdisplay.Display(self.name)
        self.connection.set_error_handler(_ignore_closed_windows)
        if with_window_manager_atoms:
            for name in WINDOW_MANAGER_ATOMS:
                self.connection.intern_atom(name)
            self.connection.sync()

    def environment(self):
        return {"DISPLAY": self.name}

    def set_desktop_scale(self, factor):
        """Tells programs started from now on that the desktop is scaled by factor,
        the way Xfce's and GNOME's settings daemons do it: Gdk/WindowScalingFactor
        in the XSETTINGS, owned here by a window of the server's connection. The
        framework takes it only with a work area on the root, which a window
        manager sets."""
        name = b"Gdk/WindowScalingFactor"
        setting = struct.pack("<BBH", 0, 0, len(name)) + name + b"\0" * (-len(name) % 4) + struct.pack("<Ii", 0, factor)
        settings = struct.pack("<B3xII", 0, 1, 1) + setting  # little-endian, serial 1, one setting
        owner = self.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput, override_redirect=True)
        settings_atom = self.atom("_XSETTINGS_SETTINGS")
        owner.change_property(settings_atom, settings_atom, 8, settings)
        owner.set_selection_owner(self.atom("_XSETTINGS_S0"), X.CurrentTime)
        self.root.change_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL, 32,
                                  [0, 0, SCREEN_WIDTH, SCREEN_HEIGHT])
        self.connection.sync()

    def screenshot(self, path, window_id=None):
        """Saves the whole screen (or one window) as PNG; returns whether it worked."""
        target = hex(window_id) if window_id else "root"
        try:
            subprocess.run(
                ["/usr/bin/import", "-window", target, str(path)],
                env={**os.environ, "DISPLAY": self.name},
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                timeout=30,
                check=True,
            )
            return True
        except (subprocess.SubprocessError, OSError):
            return False

    def close(self):
        try:
            self.connection.close()
        except Exception:  # the server may already be gone
            pass
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def _ignore_closed_windows(error, request):
    """Events sent to a window that has just closed fail harmlessly; any
    other asynchronous error is worth seeing."""
    if not isinstance(error, xerror.BadWindow):
        print(f"X protocol error: {error}", file=sys.stderr)
