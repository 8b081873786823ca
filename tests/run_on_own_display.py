#!/usr/bin/python3
"""Runs a command on an Xvfb of its own: tests that read and write the clipboard
must not share a display with other tests (Wine's desktop process, for one,
asks every new clipboard owner for its text).

  run_on_own_display.py COMMAND [ARGUMENTS...]"""

import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "e2e"))

from harness.xserver import XServer  # noqa: E402


def main():
    server = XServer()
    try:
        result = subprocess.run(sys.argv[1:], env={**os.environ, **server.environment()})
    finally:
        server.close()
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
