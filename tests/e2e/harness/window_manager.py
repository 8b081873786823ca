"""A real window manager (xfwm4) on a test's X server: it frames windows and
keeps them within their WM_NORMAL_HINTS, as a desktop does."""

import os
import subprocess
import tempfile
import time

from Xlib import X

from .processes import stop


class Xfwm4:
    def __init__(self, server, bus, start_timeout=30.0):
        self.server = server
        # Its settings go to a home of its own; it asks for them over the session bus.
        self.home = tempfile.TemporaryDirectory(prefix="cantaplex-xfwm4-")
        self.process = subprocess.Popen(
            ["xfwm4", "--compositor=off"],
            env={**os.environ, **server.environment(), **bus.environment(), "HOME": self.home.name},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + start_timeout
        while not self.is_managing():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("xfwm4 did not start managing the screen")
            time.sleep(0.05)

    def is_managing(self):
        """True once a window manager has announced itself on the root window."""
        check = self.server.connection.intern_atom("_NET_SUPPORTING_WM_CHECK", only_if_exists=True)
        if not check:
            return False
        return self.server.root.get_full_property(check, X.AnyPropertyType) is not None

    def close(self):
        stop(self.process)
        self.home.cleanup()


def frame_extents(server, window):
    """The frame the window manager drew around the window (left, right, top,
    bottom), or None before it has said."""
    prop = window.get_full_property(server.atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
    return tuple(prop.value) if prop is not None and len(prop.value) == 4 else None
