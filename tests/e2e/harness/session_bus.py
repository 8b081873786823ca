"""A private D-Bus session bus for one group of tests."""

import subprocess

from .processes import read_line, stop


class SessionBus:
    def __init__(self, start_timeout=20.0):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.address = read_line(self.process.stdout, start_timeout)
        if not self.address:
            stop(self.process)
            raise RuntimeError("dbus-daemon did not report its address")

    def environment(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def close(self):
        stop(self.process)
