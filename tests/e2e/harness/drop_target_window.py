#!/usr/bin/python3
"""A GTK window that accepts dropped files (text/uri-list) and prints each
dropped path as "dropped PATH", for checking the drag source on its own.
Prints "ready X Y WIDTH HEIGHT XID" once it is on screen."""

import argparse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--x", type=int, default=600)
    parser.add_argument("--y", type=int, default=400)
    arguments = parser.parse_args()

    window = Gtk.Window(title="drop target")
    window.set_default_size(200, 200)
    window.move(arguments.x, arguments.y)
    window.drag_dest_set(Gtk.DestDefaults.ALL,
                         [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY)

    def on_received(_widget, _context, _x, _y, selection, _info, _time):
        for uri in selection.get_uris():
            print("dropped", GLib.filename_from_uri(uri)[0], flush=True)

    def report_position():
        _, x, y = window.get_window().get_origin()
        allocation = window.get_allocation()
        print("ready", x, y, allocation.width, allocation.height,
              window.get_window().get_xid(), flush=True)
        return False

    window.connect("drag-data-received", on_received)
    window.connect("map-event", lambda *_: GLib.timeout_add(100, report_position) and False)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
