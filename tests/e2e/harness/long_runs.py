"""Watching a long conversion from outside: the pages on disk, the page count
on the screen, and the converter held still where a test wants to look."""

import os
import re
import signal
import time


def pages_written(folder):
    """Pages the converter has finished so far (its hidden temporary files)."""
    if not folder.exists():
        return 0
    return sum(1 for path in folder.iterdir() if path.name.endswith(".part"))


def wait_until(condition, what, timeout=120.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not happen within {timeout} s")
        time.sleep(0.005)


def page_count_shown(read_text, tries=50):
    """The "Page N of M" line that read_text() finds on the screen, as numbers.
    Tries again for a while: the window paints the newest line on a later frame."""
    text = ""
    for _ in range(tries):
        text = read_text()
        match = re.search(r"Page (\d+) of (\d+)", text)
        if match:
            return int(match.group(1)), int(match.group(2))
        time.sleep(0.1)
    raise AssertionError(f"no page count in the progress area: {text!r}")


def hold(pids):
    """Stops processes (SIGSTOP), so that a test looks at the middle of a run
    however fast the machine is."""
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)


def let_go(pids):
    for pid in pids:
        if os.path.exists(f"/proc/{pid}"):
            os.kill(pid, signal.SIGCONT)
