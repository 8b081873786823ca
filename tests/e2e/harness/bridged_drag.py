"""An XDND drag source that speaks to an X11 window as mutter's bridge does for the drag of a
Wayland program: version 5, and XdndLeave sent right after XdndDrop. It answers the target's
requests for the data only when told, and as told (an answer may come empty, as a GTK 3
program's does when it gives a transfer up for a newer one), so a test can choose what the
target holds at the drop and what reaches it after.
It has an X connection of its own, so nothing else takes its events."""

import time

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

BRIDGE_VERSION = 5
URI_LIST = "text/uri-list"
# The drop's time, as mutter's drop carries one: no request made before the drop has it (the
# framework gives those the position it was at).
DROP_TIME = 123456


class BridgedDrag:
    def __init__(self, display_name, uris):
        self.connection = xdisplay.Display(display_name)
        self.data = "".join(f"{uri}\r\n" for uri in uris).encode("utf-8")
        root = self.connection.screen().root
        self.window = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput,
                                         override_redirect=True)
        self.window.set_selection_owner(self._atom("XdndSelection"), X.CurrentTime)
        # Its types in XdndTypeList, as mutter lists them (it has more than three), and none
        # in the XdndEnter's slots.
        types = [self._atom(URI_LIST), self._atom("text/plain;charset=utf-8"), self._atom("UTF8_STRING"),
                 self._atom("DELETE")]
        self.window.change_property(self._atom("XdndTypeList"), Xatom.ATOM, 32, types)
        self.pending_requests = []
        self.answering = False
        self.finished = False
        self.connection.sync()

    def offer(self, target_id, place, timeout=30.0):
        """Enter and, unless place is None, one position at place (x, y) on the screen; True
        once the target has accepted. Its requests for the data are kept unanswered."""
        target = self.connection.create_resource_object("window", target_id)
        self._send(target, "XdndEnter", [self.window.id, (BRIDGE_VERSION << 24) | 1, 0, 0, 0])
        if place is not None:
            self._send(target, "XdndPosition", [self.window.id, 0, (place[0] << 16) | place[1], X.CurrentTime,
                                                self._atom("XdndActionCopy")])
        self.connection.flush()
        status = self._wait_for(lambda event: self._is_message(event, "XdndStatus"), timeout)
        return status is not None and bool(status.data[1][1] & 1)

    def drop_then_leave(self, target_id):
        """The drop, and at once the leave that mutter sends after it."""
        target = self.connection.create_resource_object("window", target_id)
        self._send(target, "XdndDrop", [self.window.id, 0, DROP_TIME, 0, 0])
        self._send(target, "XdndLeave", [self.window.id, 0, 0, 0, 0])
        self.connection.flush()

    def give_data_until_finished(self, timeout, earlier_answers_empty=False, read_time=2.0):
        """Once the target has asked for the data at the drop, answers the requests made
        before the drop, with nothing if earlier_answers_empty, and then the drop's, with the
        data, until the target says it has finished (XdndFinished); True if it did within
        timeout seconds. All answers are written to the same property of the target's window,
        so the empty ones get read_time seconds to be read before the data replaces them
        (a target that takes one for the drop's data ends the exchange at once)."""
        if not any(request.time == DROP_TIME for request in self.pending_requests):
            self._wait_for(lambda event: event.type == X.SelectionRequest and event.time == DROP_TIME, timeout)
        earlier = [request for request in self.pending_requests if request.time != DROP_TIME]
        at_the_drop = [request for request in self.pending_requests if request.time == DROP_TIME]
        self.pending_requests.clear()
        for request in earlier:
            self._give_data(request, b"" if earlier_answers_empty else self.data)
        self.connection.flush()
        if earlier_answers_empty:
            self._wait_for(lambda event: self.finished, read_time)
        self.answering = True
        for request in at_the_drop:
            self._give_data(request, self.data)
        self.connection.flush()
        return self.finished or self._wait_for(lambda event: self.finished, timeout) is not None

    def close(self):
        self.window.destroy()
        self.connection.close()

    def _give_data(self, request, data):
        requestor = request.requestor
        requestor.change_property(request.property, request.target, 8, data)
        notify = xevent.SelectionNotify(time=request.time, requestor=requestor, selection=request.selection,
                                        target=request.target, property=request.property)
        requestor.send_event(notify, event_mask=0)

    def _wait_for(self, matches, timeout):
        """Reads events until one matches (returned) or timeout seconds pass (None); keeps
        the requests for the data and notes the target's XdndFinished meanwhile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.connection.pending_events():
                event = self.connection.next_event()
                if event.type == X.SelectionRequest:
                    if self.answering:
                        self._give_data(event, self.data)
                        self.connection.flush()
                    else:
                        self.pending_requests.append(event)
                elif self._is_message(event, "XdndFinished"):
                    self.finished = True
                if matches(event):
                    return event
            time.sleep(0.005)
        return None

    def _is_message(self, event, name):
        return event.type == X.ClientMessage and event.client_type == self._atom(name)

    def _send(self, target, name, data):
        target.send_event(xevent.ClientMessage(window=target, client_type=self._atom(name), data=(32, data)),
                          event_mask=0)

    def _atom(self, name):
        return self.connection.intern_atom(name)
