"""Looking at top-level windows and talking to them through X."""

import time
from dataclasses import dataclass

from Xlib import X, Xatom
from Xlib import error as xerror
from Xlib.protocol import event as xevent

# The protocol version JUCE speaks (it ignores offers of newer versions).
XDND_VERSION = 3


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


def windows_of_process(server, pid):
    """Mapped top-level windows whose _NET_WM_PID is pid (inside the frames of a
    window manager, when one runs)."""
    pid_atom = server.atom("_NET_WM_PID")
    found = []

    def look_in(windows, depth):
        for window in windows:
            try:
                prop = window.get_full_property(pid_atom, Xatom.CARDINAL)
                if prop is None:
                    if depth > 0:
                        look_in(window.query_tree().children, depth - 1)
                    continue
                if not prop.value or prop.value[0] != pid:
                    continue
                if window.get_attributes().map_state == X.IsViewable:
                    found.append(window)
            except (xerror.BadWindow, xerror.BadDrawable):
                continue  # closed while we looked

    look_in(server.root.query_tree().children, depth=2)
    return found


def wait_for_window(server, pid, timeout=30.0, is_alive=lambda: True, settle=0.5):
    """The process's one mapped top-level window, once it has stayed the same
    for settle seconds: the program maps a first window at start and
    replaces it a few milliseconds later."""
    deadline = time.monotonic() + timeout
    candidate, since = None, None
    while time.monotonic() < deadline:
        found = windows_of_process(server, pid)
        current = found[0].id if len(found) == 1 else None
        if current != candidate:
            candidate, since = current, time.monotonic()
        elif candidate is not None and time.monotonic() - since >= settle:
            return found[0]
        if not is_alive():
            raise AssertionError(f"process {pid} ended before showing a window")
        time.sleep(0.02)
    raise AssertionError(f"no lasting window of process {pid} appeared within {timeout} s")


def title(server, window):
    """The window's title, from _NET_WM_NAME or else WM_NAME (JUCE writes
    WM_NAME as UTF8_STRING)."""
    for name in ("_NET_WM_NAME", "WM_NAME"):
        prop = window.get_full_property(server.atom(name), X.AnyPropertyType)
        if prop is not None:
            value = prop.value
            return value.decode("utf-8") if isinstance(value, bytes) else value
    return None


def window_class(window):
    return window.get_wm_class()


def geometry_on_screen(server, window):
    """Position and size of the window's content area in root coordinates."""
    geometry = window.get_geometry()
    origin = window.translate_coords(server.root, 0, 0)
    return Geometry(-origin.x, -origin.y, geometry.width, geometry.height)


def announce_configuration(server, window):
    """Sends the synthetic ConfigureNotify a window manager sends after it
    placed a window (ICCCM 4.1.5): JUCE writes its size limits into
    WM_NORMAL_HINTS only when it handles a ConfigureNotify, and with no
    window manager none would come."""
    geometry = geometry_on_screen(server, window)
    notify = xevent.ConfigureNotify(
        event=window, window=window, above_sibling=X.NONE,
        x=geometry.x, y=geometry.y, width=geometry.width, height=geometry.height,
        border_width=0, override=False)
    window.send_event(notify, event_mask=X.StructureNotifyMask)
    server.connection.flush()


def wait_for_size_hints(server, window, timeout=10.0):
    """Waits until WM_NORMAL_HINTS carries minimum and maximum sizes."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        hints = window.get_wm_normal_hints()
        if hints is not None and hints.flags & 0x30:  # PMinSize | PMaxSize
            return hints
        nudge(server.connection, window)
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


def nudge(connection, window):
    """Sends the window a client message it ignores, just to make its socket
    readable. JUCE reads X events only when poll() says its socket is
    readable; events that Xlib already pulled into its queue during some
    round trip wait there until more data arrives. A desktop always has
    such traffic; a test server does not."""
    message = xevent.ClientMessage(
        window=window, client_type=connection.intern_atom("_CANTAPLEX_TEST_NUDGE"),
        data=(32, [0, 0, 0, 0, 0]))
    window.send_event(message, event_mask=0)
    connection.flush()


class EventLoopProbe:
    """Finds out whether a program's message thread answers, and whether it
    has settled.

    A ping opens an XDND offer of a type no program accepts (Enter,
    Position), waits for the target's XdndStatus answer and withdraws
    (Leave). JUCE answers from its message thread. A program has settled
    once it has answered promptly, again and again, for a while (1 s of
    quiet); a slow answer starts the quiet period again. (The program
    watches its converter from the message loop, so a test that waits for a
    conversion waits for the converter's end first.)

    Each ping offers from a window of its own, so a late answer to an earlier
    ping is never taken for the answer to the current one."""

    def __init__(self, server):
        self.server = server
        self.probe_type = server.atom("application/x-cantaplex-test-probe")
        self.windows = []

    def ping(self, target, timeout, resend_every=0.25):
        """Returns True when target answered within timeout seconds. While
        waiting it nudges the target now and then (see nudge)."""
        server = self.server
        source = server.root.create_window(
            -10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput, override_redirect=True)
        self.windows.append(source)
        position = server.root.query_pointer()
        self._send(target, "XdndEnter", [source.id, XDND_VERSION << 24, self.probe_type, 0, 0])
        self._send(target, "XdndPosition", [source.id, 0, (position.root_x << 16) | position.root_y,
                                            X.CurrentTime, server.atom("XdndActionCopy")])
        server.connection.flush()
        deadline = time.monotonic() + timeout
        answered = False
        while not answered:
            answered = self._wait_for_status(source, min(resend_every, deadline - time.monotonic()))
            if answered or time.monotonic() >= deadline:
                break
            nudge(server.connection, target)
        self._send(target, "XdndLeave", [source.id, 0, 0, 0, 0])
        server.connection.flush()
        return answered

    def wait_until_idle(self, target, timeout=120.0, quiet=1.0, prompt=0.15):
        deadline = time.monotonic() + timeout
        quiet_since = None
        while True:
            started = time.monotonic()
            if not self.ping(target, max(0.0, deadline - started)):
                raise AssertionError(f"window {target.id:#x} did not answer within {timeout} s")
            answered = time.monotonic()
            if answered - started > prompt or quiet_since is None:
                quiet_since = answered
            if answered - quiet_since >= quiet:
                return
            time.sleep(0.02)

    def close(self):
        for window in self.windows:
            window.destroy()
        self.server.connection.flush()

    def _send(self, target, type_name, data):
        message = xevent.ClientMessage(
            window=target, client_type=self.server.atom(type_name), data=(32, data))
        target.send_event(message, event_mask=0)

    def _wait_for_status(self, source, timeout):
        connection = self.server.connection
        status = self.server.atom("XdndStatus")
        deadline = time.monotonic() + timeout
        while True:
            while connection.pending_events():
                event = connection.next_event()
                if (event.type == X.ClientMessage and event.window.id == source.id
                        and event.client_type == status):
                    return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.005)
