"""A GNOME Wayland session without a screen, for one group of tests: mutter as a headless
Wayland compositor on a private session bus, the X server it starts for X11 programs
(XWayland), and a keyboard and pointer that the tests drive through mutter's remote-desktop
interface, as a remote-desktop client or a screen reader does."""

import glob
import os
import re
import signal
import subprocess
import time
from pathlib import Path

from gi.repository import Gio, GLib
from Xlib import display as xdisplay

from harness.xserver import SCREEN_HEIGHT, SCREEN_WIDTH, XConnection, _ignore_closed_windows

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
# evdev's codes, which the remote-desktop interface takes.
BUTTON_LEFT = 0x110
KEY_LEFT_SHIFT = 42


class MutterSession:
    """mutter --wayland --headless with one virtual monitor of the e2e tests' screen size.
    New windows are centred (its center-new-windows setting, from a settings file of the
    session's own), so a Wayland program's window, which cannot place itself, is found in
    the middle of the screen. folder takes its runtime folder (mode 700), settings and log."""

    def __init__(self, bus, folder, start_timeout=60.0):
        self.folder = Path(folder)
        self.runtime = self.folder / "runtime"
        self.runtime.mkdir(mode=0o700)
        settings = self.folder / "config/glib-2.0/settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text("[org/gnome/mutter]\ncenter-new-windows=true\n")
        self.wayland_name = "wayland-cantaplex-test"
        self.log_path = self.folder / "mutter.log"
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        environment.update(bus.environment(), XDG_RUNTIME_DIR=str(self.runtime),
                           XDG_CONFIG_HOME=str(self.folder / "config"), GSETTINGS_BACKEND="keyfile",
                           HOME=str(self.folder))
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["mutter", "--wayland", "--headless", "--virtual-monitor", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}",
                 f"--wayland-display={self.wayland_name}"],
                env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        try:
            self.x_display = self._wait_for_x_display(start_timeout)
            self.bus = Gio.DBusConnection.new_for_address_sync(
                bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            self._wait_for_name(REMOTE_DESKTOP, start_timeout)
        except BaseException:
            self.close()
            raise

    def environment(self):
        """What a program needs to find the session's Wayland and X11 displays."""
        return {"WAYLAND_DISPLAY": self.wayland_name, "XDG_RUNTIME_DIR": str(self.runtime),
                "XDG_SESSION_TYPE": "wayland", "DISPLAY": self.x_display, "XAUTHORITY": self.x_authority()}

    def x_authority(self):
        found = glob.glob(str(self.runtime / ".mutter-Xwaylandauth.*"))
        if len(found) != 1:
            raise RuntimeError(f"mutter's X authority file is not in {self.runtime}: {found}")
        return found[0]

    def log(self):
        return self.log_path.read_text(errors="replace")

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)
        if getattr(self, "bus", None) is not None:
            self.bus.close_sync(None)

    def _wait_for_x_display(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(r"Using public X11 display (:\d+)", self.log())
            if found and (self.runtime / self.wayland_name).exists():
                return found.group(1)
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"mutter did not start its displays:\n{self.log()}")

    def _wait_for_name(self, name, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            owned = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                                       Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
            if owned:
                return
            time.sleep(0.05)
        raise RuntimeError(f"mutter did not take {name} on the session bus:\n{self.log()}")


class XWaylandDisplay(XConnection):
    """The session's X server, seen as the e2e harness sees its Xvfb (harness/xserver.py):
    a connection for looking at windows and sending them messages."""

    def __init__(self, session):
        self.session = session
        self.name = session.x_display
        # python-xlib reads the authority file from the environment as it connects.
        os.environ["XAUTHORITY"] = session.x_authority()
        self.connection = xdisplay.Display(self.name)
        self.connection.set_error_handler(_ignore_closed_windows)

    def environment(self):
        return self.session.environment()

    def screenshot(self, path, window_id=None):
        """The X11 windows on screen (or one of them) as PNG; Wayland windows are not in it."""
        target = hex(window_id) if window_id else "root"
        result = subprocess.run(["/usr/bin/import", "-window", target, str(path)],
                                env={**os.environ, **self.environment()},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return result.returncode == 0

    def close(self):
        self.connection.close()


class VirtualInput:
    """A keyboard and a pointer on the session's seat, from a remote-desktop session of
    mutter's: the seat has none of its own without a screen. The pointer is moved only by
    relative motion, without acceleration, and stops at the monitor's edges: pushed far
    past the top left corner it is at (0, 0), and from there it is wherever it was sent."""

    def __init__(self, session):
        self.bus = session.bus
        self.path = self._call("/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP, "CreateSession",
                               reply="(o)")[0]
        self._call(self.path, REMOTE_DESKTOP + ".Session", "Start")
        # The seat gets its keyboard at the first key: Wayland clipboard clients need one.
        for pressed in (True, False):
            self._call(self.path, REMOTE_DESKTOP + ".Session", "NotifyKeyboardKeycode",
                       GLib.Variant("(ub)", (KEY_LEFT_SHIFT, pressed)))
        self.position = None
        self.to_corner()

    def to_corner(self):
        self._relative(-4 * (SCREEN_WIDTH + SCREEN_HEIGHT), -4 * (SCREEN_WIDTH + SCREEN_HEIGHT))
        self.position = (0, 0)

    def move_to(self, x, y):
        self._relative(x - self.position[0], y - self.position[1])
        self.position = (x, y)

    def press(self):
        self._button(True)

    def release(self):
        self._button(False)

    def click(self, x, y):
        self.move_to(x, y)
        self.press()
        self.release()

    def close(self):
        try:
            self._call(self.path, REMOTE_DESKTOP + ".Session", "Stop")
        except GLib.Error:
            pass  # gone with mutter

    def _button(self, pressed):
        self._call(self.path, REMOTE_DESKTOP + ".Session", "NotifyPointerButton",
                   GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))

    def _relative(self, dx, dy):
        self._call(self.path, REMOTE_DESKTOP + ".Session", "NotifyPointerMotionRelative",
                   GLib.Variant("(dd)", (float(dx), float(dy))))

    def _call(self, path, interface, method, arguments=None, reply=None):
        result = self.bus.call_sync(REMOTE_DESKTOP, path, interface, method, arguments,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if reply else None
