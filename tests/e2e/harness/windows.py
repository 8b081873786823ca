"""Looking at top-level windows and talking to them through X."""

import time
from dataclasses import dataclass

from Xlib import X, Xatom
from Xlib.protocol import event as xevent

XDND_VERSION = 5


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


def windows_of_process(server, pid):
    """Mapped top-level windows whose _NET_WM_PID is pid."""
    pid_atom = server.atom("_NET_WM_PID")
    found = []
    for window in server.root.query_tree().children:
        prop = window.get_full_property(pid_atom, Xatom.CARDINAL)
        if prop is None or not prop.value or prop.value[0] != pid:
            continue
        if window.get_attributes().map_state == X.IsViewable:
            found.append(window)
    return found


def wait_for_window(server, pid, timeout=30.0, is_alive=lambda: True):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = windows_of_process(server, pid)
        if windows:
            return windows[0]
        if not is_alive():
            raise AssertionError(f"process {pid} ended before showing a window")
        time.sleep(0.1)
    raise AssertionError(f"no window of process {pid} appeared within {timeout} s")


def title(server, window):
    prop = window.get_full_property(server.atom("_NET_WM_NAME"), server.atom("UTF8_STRING"))
    if prop is not None:
        return prop.value.decode("utf-8") if isinstance(prop.value, bytes) else prop.value
    name = window.get_wm_name()
    return name.decode("latin-1") if isinstance(name, bytes) else name


def window_class(window):
    return window.get_wm_class()


def geometry_on_screen(server, window):
    """Position and size of the window's content area in root coordinates."""
    geometry = window.get_geometry()
    origin = window.translate_coords(server.root, 0, 0)
    return Geometry(-origin.x, -origin.y, geometry.width, geometry.height)


def wait_for_size_hints(window, timeout=10.0):
    """JUCE writes WM_NORMAL_HINTS once it has handled a ConfigureNotify."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        hints = window.get_wm_normal_hints()
        if hints is not None and hints.flags & 0x30:  # PMinSize | PMaxSize
            return hints
        time.sleep(0.1)
    return window.get_wm_normal_hints()


def request_close(server, window):
    """What a window manager sends when the user clicks the close button."""
    message = xevent.ClientMessage(
        window=window,
        client_type=server.atom("WM_PROTOCOLS"),
        data=(32, [server.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=0)
    server.connection.flush()


class EventLoopProbe:
    """Finds out whether a program's GUI thread is handling events again.

    It opens an XDND offer of a type no program accepts (Enter, Position) and
    waits for the target's XdndStatus answer, then withdraws (Leave). JUCE
    answers from its message thread, so an answer means the thread is free.
    Dropped files are delivered through a posted message that the message
    thread runs in one go with every other queued message, so two answers in
    a row prove that a drop delivered before the first probe has been fully
    handled."""

    def __init__(self, server):
        self.server = server
        self.window = server.root.create_window(
            -10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput,
            override_redirect=True,
        )
        self.probe_type = server.atom("application/x-cantaplex-test-probe")
        server.connection.flush()

    def ping(self, target, timeout):
        """Returns True when target answered within timeout seconds."""
        server = self.server
        position = server.root.query_pointer()
        enter = self._message(target, "XdndEnter", [
            self.window.id, XDND_VERSION << 24, self.probe_type, 0, 0])
        moved = self._message(target, "XdndPosition", [
            self.window.id, 0, (position.root_x << 16) | position.root_y,
            X.CurrentTime, server.atom("XdndActionCopy")])
        target.send_event(enter, event_mask=0)
        target.send_event(moved, event_mask=0)
        server.connection.flush()
        answered = self._wait_for_status(timeout)
        leave = self._message(target, "XdndLeave", [self.window.id, 0, 0, 0, 0])
        target.send_event(leave, event_mask=0)
        server.connection.flush()
        return answered

    def wait_until_idle(self, target, timeout=120.0):
        deadline = time.monotonic() + timeout
        for _ in range(2):
            if not self.ping(target, max(0.1, deadline - time.monotonic())):
                raise AssertionError(f"window {target.id:#x} did not answer within {timeout} s")

    def close(self):
        self.window.destroy()
        self.server.connection.flush()

    def _message(self, target, type_name, data):
        return xevent.ClientMessage(
            window=target, client_type=self.server.atom(type_name), data=(32, data))

    def _wait_for_status(self, timeout):
        connection = self.server.connection
        status = self.server.atom("XdndStatus")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while connection.pending_events():
                event = connection.next_event()
                if (event.type == X.ClientMessage and event.window.id == self.window.id
                        and event.client_type == status):
                    return True
            time.sleep(0.02)
        return False
