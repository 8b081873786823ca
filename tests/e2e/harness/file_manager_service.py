#!/usr/bin/python3
"""Stands in for a file manager on the session bus: owns
org.freedesktop.FileManager1 and appends every call, as one JSON line, to
the file named by the first argument. Prints "ready" once the name is owned.
An optional second argument delays every answer by that many seconds, as a
file manager that the bus starts first does; each answer is logged too."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, log_path, answer_after):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.log_path = log_path
        self.answer_after = answer_after

    def log(self, entry):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def record(self, method, uris, startup_id):
        self.log({"method": method, "uris": [str(u) for u in uris], "startup_id": str(startup_id)})

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="", async_callbacks=("reply", "error"))
    def ShowItems(self, uris, startup_id, reply, error):
        self.record("ShowItems", uris, startup_id)

        def answer():
            self.log({"answered": "ShowItems"})
            reply()
            return False

        GLib.timeout_add(int(self.answer_after * 1000), answer)

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self.record("ShowFolders", uris, startup_id)

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup_id):
        self.record("ShowItemProperties", uris, startup_id)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    service = FileManager(bus, sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 0.0)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
