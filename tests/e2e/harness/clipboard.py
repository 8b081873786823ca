"""Reading and seeding the CLIPBOARD selection with xclip."""

import os
import subprocess
import time

from .processes import stop


def read(environment, timeout=5.0):
    """The clipboard's UTF-8 text, or None if nobody served it in time."""
    try:
        result = subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"],
            env={**os.environ, **environment},
            capture_output=True,
            timeout=timeout,
        )
    except subprocess.TimeoutExpired:
        return None
    if result.returncode != 0:
        return None
    return result.stdout.decode("utf-8", "replace")


def wait_for(environment, expected, timeout=120.0):
    """Reads the clipboard until it holds expected or timeout seconds passed;
    returns the last text read. The program serves the clipboard itself and
    does not answer while it is converting, hence the retries."""
    deadline = time.monotonic() + timeout
    text = None
    while time.monotonic() < deadline:
        text = read(environment, timeout=min(5.0, max(0.5, deadline - time.monotonic())))
        if text == expected:
            return text
        time.sleep(0.1)
    return text


class Sentinel:
    """Puts a known text on the clipboard, held by an xclip process, so a test
    can tell later whether anyone replaced it."""

    TEXT = "clipboard sentinel: the program has not touched this\n"

    def __init__(self, environment, timeout=10.0):
        self.environment = environment
        self.process = subprocess.Popen(
            ["xclip", "-quiet", "-selection", "clipboard", "-target", "UTF8_STRING", "-i"],
            env={**os.environ, **environment},
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.process.stdin.write(self.TEXT.encode("utf-8"))
        self.process.stdin.close()
        if wait_for(environment, self.TEXT, timeout) != self.TEXT:
            self.close()
            raise RuntimeError("xclip did not take the clipboard")

    def close(self):
        stop(self.process)
