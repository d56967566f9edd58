#!/usr/bin/env python3
"""A small window of another program that offers files for dragging, as a file manager does.

Usage: dragSource.py X Y PATH... — the window (120x80) is placed at X, Y on the screen; a press
on it starts a drag of the paths as text/uri-list. Prints "ready" once it is shown.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
uris = [GLib.filename_to_uri(p, None) for p in paths]

win = Gtk.Window(title="drag source")
win.set_decorated(False)
win.set_default_size(120, 80)
win.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
box.drag_source_add_uri_targets()


def on_get(_widget, _context, data, _info, _time):
    data.set_uris(uris)


box.connect("drag-data-get", on_get)
win.add(box)
win.connect("destroy", Gtk.main_quit)
win.show_all()


def announce():
    print("ready", flush=True)
    return False


GLib.timeout_add(300, announce)
Gtk.main()
