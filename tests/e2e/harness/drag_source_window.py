#!/usr/bin/python3
"""A small GTK window that, when dragged with the mouse, offers the files named
on its command line as text/uri-list (first, so targets pick it) and as
text/plain. It reports what happens on stdout, one event a line:
  ready X Y WIDTH HEIGHT XID   the window is on screen at that place
  drag-begin               the drag has started
  target XID               the drag is over an XDND-aware window
  action N                 the target's answer to the offer (0 = refused)
  data-get TYPE            the target asked for the data
  drag-failed RESULT       the drag ended without a drop
  drag-end                 the drag is over (XdndFinished or failure)
"""

import argparse
import sys

# Gdk reads the command line when it is imported and takes only what UTF-8 can carry;
# a Linux path is any bytes, so the arguments are kept aside before it looks.
ARGUMENTS, sys.argv = sys.argv[1:], sys.argv[:1]

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST, PLAIN_TEXT = 0, 1


def say(*words):
    print(*words, flush=True)


class DragSourceWindow:
    def __init__(self, paths, x, y, size):
        self.uris = [GLib.filename_to_uri(path, None) for path in paths]
        self.paths = paths
        self.context = None
        self.last_target = None
        self.last_action = None

        self.window = Gtk.Window(title="drag source")
        self.window.set_default_size(size, size)
        self.window.move(x, y)
        box = Gtk.EventBox()
        box.add(Gtk.Label(label="drag me"))
        self.window.add(box)

        targets = [
            Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST),
            Gtk.TargetEntry.new("text/plain", 0, PLAIN_TEXT),
        ]
        box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
        box.connect("drag-begin", self.on_drag_begin)
        box.connect("drag-data-get", self.on_drag_data_get)
        box.connect("drag-failed", self.on_drag_failed)
        box.connect("drag-end", self.on_drag_end)
        self.window.connect("map-event", self.on_mapped)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()

    def on_mapped(self, window, _event):
        # Report once the window is really on screen (after the first draw).
        GLib.timeout_add(100, self.report_position)

    def report_position(self):
        _, x, y = self.window.get_window().get_origin()
        allocation = self.window.get_allocation()
        say("ready", x, y, allocation.width, allocation.height, self.window.get_window().get_xid())
        return False

    def on_drag_begin(self, _widget, context):
        self.context = context
        say("drag-begin")
        GLib.timeout_add(20, self.watch_target)

    def watch_target(self):
        """GTK has no signal for the target or its answer, so poll them."""
        if self.context is None:
            return False
        target = self.context.get_dest_window()
        target_id = target.get_xid() if target is not None else 0
        if target_id != self.last_target:
            self.last_target = target_id
            say("target", target_id)
        action = int(self.context.get_selected_action())
        if action != self.last_action:
            self.last_action = action
            say("action", action)
        return True

    def on_drag_data_get(self, _widget, _context, selection, info, _time):
        if info == URI_LIST:
            say("data-get", "text/uri-list")
            selection.set_uris(self.uris)
        else:
            say("data-get", "text/plain")
            selection.set_text("\n".join(self.paths), -1)

    def on_drag_failed(self, _widget, _context, result):
        say("drag-failed", int(result))
        return True  # no "snap back" animation

    def on_drag_end(self, _widget, _context):
        self.context = None
        say("drag-end")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--x", type=int, default=20)
    parser.add_argument("--y", type=int, default=20)
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("paths", nargs="+")
    arguments = parser.parse_args(ARGUMENTS)
    DragSourceWindow(arguments.paths, arguments.x, arguments.y, arguments.size)
    Gtk.main()


if __name__ == "__main__":
    main()
