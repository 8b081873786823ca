"""Clipboard managers for the hand-over at exit: Xfce's real one, and a
stand-in that records what the program serves it and never confirms."""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

from .processes import read_line, stop
from .session_bus import SessionBus

STAND_IN_SCRIPT = Path(__file__).with_name("clipboard_manager_stand_in.py")


def manager_window(server):
    """The window that owns CLIPBOARD_MANAGER, or 0."""
    return server.connection.get_selection_owner(server.atom("CLIPBOARD_MANAGER"))


class Xfsettingsd:
    """xfsettingsd, Xfce's settings daemon, which keeps the clipboard of programs
    that exit. It runs on a session bus of its own (its settings store, xfconfd,
    is started there) with a home of its own. It is also the XSETTINGS manager,
    which changes how toolkits draw: keep it out of tests that look at pixels."""

    def __init__(self, server, home, start_timeout=30.0):
        self.bus = SessionBus()
        home = Path(home)
        home.mkdir(parents=True, exist_ok=True)
        self.log_path = home / "xfsettingsd.log"
        environment = {
            **{key: value for key, value in os.environ.items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER")},
            **server.environment(),
            **self.bus.environment(),
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_CACHE_HOME": str(home / ".cache"),
        }
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(["xfsettingsd", "--no-daemon", "--disable-wm-check"],
                                            env=environment, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=log)
        deadline = time.monotonic() + start_timeout
        while not manager_window(server):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"xfsettingsd did not become the clipboard manager; see {self.log_path}")
            time.sleep(0.05)

    def close(self):
        stop(self.process)
        self.bus.close()


class ClipboardManagerStandIn:
    """Owns CLIPBOARD_MANAGER. When asked to save the clipboard it fetches it
    the way managers do (one MULTIPLE request for TARGETS, UTF8_STRING, STRING,
    TEXT and a target the program does not offer), records what came back, and
    never confirms, so the program waits for its full limit."""

    def __init__(self, server, log_path, start_timeout=20.0):
        self.log_path = Path(log_path)
        self.process = subprocess.Popen(
            [sys.executable, str(STAND_IN_SCRIPT), str(self.log_path)],
            env={**os.environ, **server.environment()},
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        if read_line(self.process.stdout, start_timeout) != "ready":
            stop(self.process)
            raise RuntimeError("the clipboard manager stand-in did not start")

    def records(self):
        """One dict per request the manager received: the selection and target
        asked for and, for SAVE_TARGETS, what its fetch of CLIPBOARD returned."""
        if not self.log_path.exists():
            return []
        return [json.loads(line) for line in self.log_path.read_text(encoding="utf-8").splitlines() if line]

    def close(self):
        stop(self.process)
