#!/usr/bin/python3
"""A small GTK window on the Wayland display (GDK_BACKEND=wayland), as a Wayland file manager
is, that offers the files named on its command line as text/uri-list when it is dragged with
the mouse. A Wayland client cannot place its window nor learn where it is; the compositor
places it. It reports what happens on stdout, one event a line:
  ready WIDTH HEIGHT       the window is on screen, its content that large
  pointer X Y              the pointer came or moved to (X, Y) in the window's content
  press X Y                the button went down at (X, Y)
  drag-begin               the drag has started
  own-answer-held          (with --answer-late) the answer to the drag over itself is held back
  own-answer-sent          ...and has now gone to the compositor
  action N                 the target's answer to the offer (0: refused, 2: copy)
  data-get TYPE            the target asked for the data
  drag-failed RESULT       the drag ended without a drop
  drag-end                 the drag is over
"""

import argparse
import sys
import time

# Gdk reads the command line when it is imported and takes only what UTF-8 can carry;
# a Linux path is any bytes, so the arguments are kept aside before it looks.
ARGUMENTS, sys.argv = sys.argv[1:], sys.argv[:1]

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


class DragSourceWindow:
    def __init__(self, paths, size, answer_late):
        self.uris = [GLib.filename_to_uri(path, None) for path in paths]
        self.context = None
        self.last_action = None
        self.window = Gtk.Window(title="drag source")
        self.window.set_decorated(False)
        self.window.set_default_size(size, size)
        self.window.set_resizable(False)
        box = Gtk.EventBox()
        box.add(Gtk.Label(label="drag me"))
        box.add_events(Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.ENTER_NOTIFY_MASK
                       | Gdk.EventMask.BUTTON_PRESS_MASK)
        self.window.add(box)

        box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                            Gdk.DragAction.COPY)
        # A drag starts over its own window, so the compositor offers it there first, and
        # the window answers as a file manager does: it takes files, by copy. mutter 43
        # takes an answer to that offer as the drag's own even after the pointer has left
        # the window (an answer sent late, on a busy machine, comes after the target's). A
        # window that took nothing would then undo the target's "copy" and the drop would
        # be cancelled at the release; with "copy" either answer is the same.
        box.drag_dest_set(Gtk.DestDefaults.MOTION, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                          Gdk.DragAction.COPY)
        self.answer_late = answer_late
        self.answered = False
        if answer_late:
            box.connect("drag-motion", self.on_drag_over_itself)
        box.connect("motion-notify-event", self.on_pointer)
        box.connect("enter-notify-event", self.on_pointer)
        box.connect("button-press-event", self.on_press)
        box.connect("drag-begin", self.on_drag_begin)
        box.connect("drag-data-get", self.on_drag_data_get)
        box.connect("drag-failed", self.on_drag_failed)
        box.connect("drag-end", self.on_drag_end)
        self.window.connect("map-event", self.on_mapped)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()

    def on_mapped(self, window, _event):
        # Report once the window has been drawn and shown.
        GLib.timeout_add(100, self.report_ready)

    def report_ready(self):
        allocation = self.window.get_allocation()
        say("ready", allocation.width, allocation.height)
        return False

    def on_pointer(self, widget, event):
        x, y = widget.translate_coordinates(self.window, int(event.x), int(event.y))
        say("pointer", x, y)
        return False

    def on_press(self, _widget, event):
        say("press", int(event.x), int(event.y))
        return False

    def on_drag_begin(self, _widget, context):
        self.context = context
        self.last_action = None
        say("drag-begin")
        GLib.timeout_add(20, self.watch_action)

    def on_drag_over_itself(self, _widget, _context, _x, _y, _time):
        """As a busy machine may: GTK has put the answer in its queue (before this signal),
        and it goes out only after this pause, once the pointer has long left."""
        if not self.answered:
            self.answered = True
            say("own-answer-held")
            time.sleep(self.answer_late)
            self.window.get_display().flush()
            say("own-answer-sent")
        return False

    def watch_action(self):
        """GTK has no signal for the target's answer, so it is polled."""
        if self.context is None:
            return False
        action = int(self.context.get_selected_action())
        if action != self.last_action:
            self.last_action = action
            say("action", action)
        return True

    def on_drag_end(self, _widget, _context):
        self.context = None
        say("drag-end")

    def on_drag_data_get(self, _widget, _context, selection, _info, _time):
        say("data-get", selection.get_target().name())
        selection.set_uris(self.uris)

    def on_drag_failed(self, _widget, _context, result):
        say("drag-failed", int(result))
        return True  # no "snap back" animation


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--answer-late", type=float, default=0.0,
                        help="seconds to hold back the answer to the first move over itself")
    parser.add_argument("paths", nargs="+")
    arguments = parser.parse_args(ARGUMENTS)
    DragSourceWindow(arguments.paths, arguments.size, arguments.answer_late)
    Gtk.main()


if __name__ == "__main__":
    main()
