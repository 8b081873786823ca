"""Keeps every processor busy while a test runs, to show a race that only a slow moment
opens. The busy processes die with the test's process, even when it is killed."""

import ctypes
import os
import signal
import subprocess

PR_SET_PDEATHSIG = 1


def _die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class BusyMachine:
    """Two busy processes per processor, at normal priority, from start() until close()."""

    def __init__(self, per_processor=2):
        self.count = per_processor * (os.cpu_count() or 1)
        self.processes = []

    def start(self):
        for _ in range(self.count):
            self.processes.append(subprocess.Popen(
                ["/usr/bin/python3", "-c", "while True: pass"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, preexec_fn=_die_with_parent))
        return self

    def close(self):
        for process in self.processes:
            process.kill()
        for process in self.processes:
            process.wait()
        self.processes.clear()
