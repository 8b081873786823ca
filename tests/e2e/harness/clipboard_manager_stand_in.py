#!/usr/bin/python3
"""A clipboard manager that records and never confirms. Owns CLIPBOARD_MANAGER
on $DISPLAY, prints "ready", and appends one JSON line per request to the file
named by the first argument. On SAVE_TARGETS it fetches CLIPBOARD from its owner
with one MULTIPLE request and records each target's answer: {"type", "text"}
(text as Latin-1 so every byte survives), {"type", "atoms"} for atom lists, or
null when the owner refused that target."""

import json
import select
import sys
import time

from Xlib import X, display

FETCHED = ("TARGETS", "UTF8_STRING", "STRING", "TEXT", "image/png")


def wait_for_event(connection, wanted, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while connection.pending_events():
            event = connection.next_event()
            if wanted(event):
                return event
        select.select([connection.fileno()], [], [], 0.05)
    return None


def fetch_clipboard(connection, window):
    atom = connection.intern_atom
    properties = [atom(f"FETCHED_{index}") for index in range(len(FETCHED))]
    pairs = []
    for target, prop in zip(FETCHED, properties):
        pairs += [atom(target), prop]
    request = atom("FETCH_LIST")
    window.change_property(request, atom("ATOM_PAIR"), 32, pairs)
    window.convert_selection(atom("CLIPBOARD"), atom("MULTIPLE"), request, X.CurrentTime)
    connection.flush()
    reply = wait_for_event(connection, lambda e: e.type == X.SelectionNotify)
    if reply is None or reply.property == X.NONE:
        return {"refused": True}
    answered = list(window.get_full_property(request, X.AnyPropertyType).value)
    fetched = {}
    for index, (target, prop) in enumerate(zip(FETCHED, properties)):
        if answered[2 * index] == X.NONE:
            fetched[target] = None
            continue
        value = window.get_full_property(prop, X.AnyPropertyType)
        kind = connection.get_atom_name(value.property_type)
        if value.format == 32:
            fetched[target] = {"type": kind, "atoms": [connection.get_atom_name(a) for a in value.value]}
        else:
            data = value.value if isinstance(value.value, bytes) else bytes(value.value)
            fetched[target] = {"type": kind, "text": data.decode("latin-1")}
    return fetched


def main():
    log_path = sys.argv[1]
    connection = display.Display()
    window = connection.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    window.set_selection_owner(connection.intern_atom("CLIPBOARD_MANAGER"), X.CurrentTime)
    connection.sync()
    print("ready", flush=True)
    while True:
        event = connection.next_event()
        if event.type != X.SelectionRequest:
            continue
        record = {"selection": connection.get_atom_name(event.selection),
                  "target": connection.get_atom_name(event.target)}
        if record["target"] == "SAVE_TARGETS":
            record["fetched"] = fetch_clipboard(connection, window)
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")


if __name__ == "__main__":
    main()
