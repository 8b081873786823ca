"""Drops files onto a window the way a person does in a Wayland session: a real drag from a
Wayland program (wayland_drag_source.py, a GTK window with GDK_BACKEND=wayland, as a file
manager is) moved with the session's virtual pointer (wayland_session.VirtualInput). The
compositor hands the drag to an X11 window through XWayland's XDND."""

import os
import subprocess
import sys
import time
from pathlib import Path

from Xlib import X
from Xlib import display as xdisplay

from harness.event_lines import EventLines
from harness.processes import stop
from harness.xserver import SCREEN_HEIGHT, SCREEN_WIDTH

SOURCE_SCRIPT = Path(__file__).with_name("wayland_drag_source.py")
# GTK starts a drag once the pointer has moved past its threshold with the button down.
DRAG_START_STEPS = (4, 8, 14, 20)


class DragFailed(AssertionError):
    pass


class DropDataWatch:
    """Sees the dragged data arrive at an X11 window: the framework asks for it into a
    property of its window (JXSelectionWindowProperty), which the compositor then writes.
    An X connection of its own, so nothing else takes its events."""

    PROPERTY = "JXSelectionWindowProperty"

    def __init__(self, display_name, window_id):
        self.connection = xdisplay.Display(display_name)
        self.window = self.connection.create_resource_object("window", window_id)
        self.window.change_attributes(event_mask=X.PropertyChangeMask)
        self.property = self.connection.intern_atom(self.PROPERTY)
        self.connection.sync()

    def wait(self, timeout):
        """True once the property has been written, within timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.connection.pending_events():
                event = self.connection.next_event()
                if (event.type == X.PropertyNotify and event.atom == self.property
                        and event.state == X.PropertyNewValue):
                    return True
            time.sleep(0.01)
        return False

    def close(self):
        self.connection.close()


class WaylandDragSource:
    """One drag source window offering the given files. The compositor centres it."""

    def __init__(self, environment, paths, size=100, answer_late=0.0, start_timeout=30.0):
        """answer_late: seconds the source holds back its answer to the drag over itself."""
        self.answer_late = answer_late
        self.process = subprocess.Popen(
            [sys.executable, str(SOURCE_SCRIPT), "--size", str(size), "--answer-late", str(answer_late),
             *[str(path) for path in paths]],
            env={**os.environ, **environment, "GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1"},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.events = EventLines(self.process.stdout)
        ready = self.events.wait_for(lambda words: words[0] == "ready", start_timeout)
        if ready is None:
            self.close()
            raise DragFailed("the Wayland drag source window did not appear")
        width, height = int(ready[1]), int(ready[2])
        self.centre = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
        self.centre_inside = (width // 2, height // 2)

    def drop_on(self, pointer, x, y, target_has_data, timeout=60.0):
        """Drags the files to (x, y) on the screen and releases the button there, once the
        target has taken the offer and has the data (target_has_data(seconds) waits for
        that): the pointer rests on the target until then, as a person's does, and stays
        there: the target must take the drop and end the drag without another event (the
        time allowed is a guard for a loaded machine). Returns the source's events. The
        pointer must not be on the source while it appears."""
        # The compositor centres the window (it may still move it by a pixel as it settles):
        # the pointer must be seen on it, well inside, before the button goes down there.
        pointer.move_to(*self.centre)
        entered = self.events.wait_for(lambda words: words[0] == "pointer", 10.0)
        if entered is None or not self._well_inside(int(entered[1]), int(entered[2])):
            raise DragFailed(f"the drag source is not under the pointer at {self.centre}: {self.events.log}")
        start = pointer.position
        pointer.press()
        if self.events.wait_for(lambda words: words[0] == "press", 10.0) is None:
            pointer.release()
            raise DragFailed(f"the drag source did not see the button go down: {self.events.log}")
        for offset in DRAG_START_STEPS:
            pointer.move_to(start[0] - offset, start[1] - offset)
        if self.events.wait_for(lambda words: words[0] == "drag-begin", 10.0) is None:
            pointer.release()
            raise DragFailed(f"GTK did not start the drag: {self.events.log}")
        # A late answer needs one to be made: GTK answers the drag over its own window at a
        # move there after the drag has arrived, so the pointer moves by a pixel on the source
        # until the source holds its answer back.
        if self.answer_late:
            begun = pointer.position
            for wiggle in range(10):
                pointer.move_to(begun[0] - (1 if wiggle % 2 == 0 else 0), begun[1])
                if self.events.wait_for(lambda words: words[0] == "own-answer-held", 1.0) is not None:
                    break
            else:
                pointer.release()
                raise DragFailed(f"the source never answered the drag over itself: {self.events.log}")
        begun = pointer.position
        steps = 12
        for step in range(1, steps + 1):
            pointer.move_to(begun[0] + (x - begun[0]) * step // steps, begun[1] + (y - begun[1]) * step // steps)
        # Each small move is a new position for the target: it answers the offer and asks
        # for the data (the framework answers first). The source's own answer cannot tell
        # whether the target took it: the source takes files over itself as well.
        for wiggle in range(10):
            pointer.move_to(x + (2 if wiggle % 2 == 0 else 0), y)
            if target_has_data(1.0):
                break
        else:
            pointer.release()
            raise DragFailed(f"the target never took the offer and its data at ({x}, {y}): {self.events.log}")
        if self.answer_late and self.events.wait_for(lambda words: words[0] == "own-answer-sent", 10.0) is None:
            pointer.release()
            raise DragFailed(f"the source never sent its late answer: {self.events.log}")
        pointer.release()
        if self.events.wait_for(lambda words: words[0] == "drag-end", timeout) is None:
            raise DragFailed(f"the drag did not end: {self.events.log}")
        return list(self.events.log)

    def close(self):
        stop(self.process)

    def _well_inside(self, x, y, margin=25):
        width, height = 2 * self.centre_inside[0], 2 * self.centre_inside[1]
        return margin <= x <= width - margin and margin <= y <= height - margin
