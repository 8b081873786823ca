"""Runs the FileManager1 stand-in and reads what it was asked to show."""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

from .processes import read_line, stop

SERVICE_SCRIPT = Path(__file__).with_name("file_manager_service.py")


class FileManagerStandIn:
    def __init__(self, bus, log_path, answer_after=0.0, start_timeout=20.0):
        self.log_path = Path(log_path)
        self.process = subprocess.Popen(
            [sys.executable, str(SERVICE_SCRIPT), str(self.log_path), str(answer_after)],
            env={**os.environ, **bus.environment()},
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        if read_line(self.process.stdout, start_timeout) != "ready":
            stop(self.process)
            raise RuntimeError("the FileManager1 stand-in did not start")

    def entries(self):
        if not self.log_path.exists():
            return []
        lines = self.log_path.read_text(encoding="utf-8").splitlines()
        return [json.loads(line) for line in lines if line]

    def calls(self):
        return [entry for entry in self.entries() if "method" in entry]

    def answers(self):
        return [entry for entry in self.entries() if "answered" in entry]

    def wait_for_answers(self, count, timeout=15.0):
        deadline = time.monotonic() + timeout
        while len(self.answers()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.answers()

    def wait_for_calls(self, count, timeout=15.0):
        """Waits until at least count calls arrived; returns all of them."""
        deadline = time.monotonic() + timeout
        while len(self.calls()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.calls()

    def close(self):
        stop(self.process)
