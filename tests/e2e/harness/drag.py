"""Drops files onto a window the way a person does: a real XDND drag from
another X client (a small GTK window, see drag_source_window.py) moved with
the mouse through xdotool."""

import os
import subprocess
import sys
import time
from pathlib import Path

from .event_lines import EventLines
from .processes import stop

SOURCE_SCRIPT = Path(__file__).with_name("drag_source_window.py")
MAX_ATTEMPTS = 3
STEP_PAUSE = 0.04


class DragFailed(AssertionError):
    pass


class DragSource:
    """One drag source window offering the given files."""

    def __init__(self, environment, paths, x=20, y=20, size=100, start_timeout=30.0):
        self.environment = {**os.environ, **environment, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
        self.process = subprocess.Popen(
            [sys.executable, str(SOURCE_SCRIPT), "--x", str(x), "--y", str(y),
             "--size", str(size), *[str(path) for path in paths]],
            env=self.environment,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        self.events = EventLines(self.process.stdout)
        ready = self.events.wait_for(lambda words: words[0] == "ready", start_timeout)
        if ready is None:
            self.close()
            raise DragFailed("the drag source window did not appear")
        x, y, width, height, self.window_id = map(int, ready[1:6])
        self.centre = (x + width // 2, y + height // 2)

    def drop_on(self, x, y, expect_target=None, settle=0.3, nudge=None, timeout=60.0):
        """Drags the files to (x, y) on the screen and releases the button there.

        Only the start of the drag is retried (a press that GTK did not take
        as a drag); once the drag has begun, what follows is the test's
        business. While waiting for the end of the drag it calls nudge now
        and then, to wake a target that has our events queued but unread.
        Returns the source's events for this drag."""
        for _ in range(MAX_ATTEMPTS):
            self.events.discard()
            if self._begin_drag():
                break
            self._xdotool("mouseup", "1")
            time.sleep(0.3)
        else:
            raise DragFailed(f"GTK never started the drag: {self.events.log}; "
                             f"under the pointer: {self._window_under_pointer()}, "
                             f"the source is window {self.window_id}")

        self._move_in_steps(self.centre[0] + 20, self.centre[1] + 20, x, y, steps=12)
        # Wiggle on the target so it sees positions after it answered Enter.
        for dx in (2, -2, 0):
            self._xdotool("mousemove", str(x + dx), str(y))
            time.sleep(0.1)
        if expect_target is not None:
            seen = self.events.wait_for(lambda words: words == ["target", str(expect_target)], 5.0)
            if seen is None:
                self._xdotool("mouseup", "1")
                raise DragFailed(f"the drag never reached window {expect_target:#x}: {self.events.log}")
        time.sleep(settle)
        # Taken just before xdotool starts, so a timing from here can only
        # come out a few milliseconds long, never short.
        self.released_at = time.monotonic()
        self._xdotool("mouseup", "1")
        deadline = time.monotonic() + timeout
        while self.events.wait_for(lambda words: words[0] == "drag-end", 0.5) is None:
            if time.monotonic() >= deadline:
                raise DragFailed(f"the drag did not end: {self.events.log}")
            if nudge is not None:
                nudge()
        return list(self.events.log)

    def close(self):
        stop(self.process)

    def _begin_drag(self):
        # A window mapped after ours (a folder window another program opens
        # late, say) may cover it; the press must land on the source.
        self._xdotool("windowraise", str(self.window_id))
        x, y = self.centre
        self._xdotool("mousemove", str(x), str(y))
        time.sleep(0.15)
        self._xdotool("mousedown", "1")
        time.sleep(0.15)
        # GTK starts a drag once the pointer moved past its threshold.
        for offset in (4, 8, 14, 20):
            self._xdotool("mousemove", str(x + offset), str(y + offset))
            time.sleep(STEP_PAUSE)
        return self.events.wait_for(lambda words: words[0] == "drag-begin", 3.0) is not None

    def _move_in_steps(self, from_x, from_y, to_x, to_y, steps):
        for step in range(1, steps + 1):
            px = from_x + (to_x - from_x) * step // steps
            py = from_y + (to_y - from_y) * step // steps
            self._xdotool("mousemove", str(px), str(py))
            time.sleep(STEP_PAUSE)

    def _window_under_pointer(self):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.environment,
                                capture_output=True, text=True, timeout=10)
        return next((line.split("=", 1)[1] for line in result.stdout.splitlines()
                     if line.startswith("WINDOW=")), "unknown")

    def _xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.environment, timeout=10, check=True)
