#!/usr/bin/python3
"""A GTK 3 program that drags to and takes drops from the program under
test, as another desktop program would (XDND through GTK's own code).

  gtk_dnd_peer.py source text TEXT       a window that drags TEXT
  gtk_dnd_peer.py source uris URI...     a window that drags a URI list
  gtk_dnd_peer.py target                 a window that takes text and URIs

The window sits at (600, 500), 160 x 120. Each line on standard output is
one event, flushed at once: "ready X Y" (the window's middle on the
screen), "begin" and "end" around a drag it started, "accepted" once the
drop target's answer to a drag it started took an action, "status accepted" or
"status refused" (a drag ended with or without a drop), "text: ..." and
"uris: a|b" for a drop it took.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TEXT, URIS = 1, 2


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main(argv):
    if len(argv) < 2 or argv[1] not in ("source", "target"):
        sys.stderr.write(__doc__)
        return 2
    window = Gtk.Window(title="GTK drag peer")
    window.set_default_size(160, 120)
    window.move(600, 500)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label=argv[1]))
    window.add(area)
    window.connect("destroy", Gtk.main_quit)

    if argv[1] == "source":
        kind = argv[2] if len(argv) > 2 else "text"
        payload = argv[3:]
        targets = Gtk.TargetList.new([])
        if kind == "uris":
            targets.add_uri_targets(URIS)
        else:
            targets.add_text_targets(TEXT)
        area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, None, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
        area.drag_source_set_target_list(targets)

        def data_get(widget, context, data, info, time):
            if info == URIS:
                data.set_uris(payload)
            else:
                data.set_text(" ".join(payload), -1)

        def end(widget, context):
            say("end")

        def failed(widget, context, result):
            say("status refused")
            return False

        area.connect("drag-data-get", data_get)
        def begin(widget, context):
            say("begin")
            # The target's XdndStatus: a release before it comes is no drop.
            answered = []

            def action_changed(ctx, action):
                if action and not answered:
                    answered.append(True)
                    say("accepted")

            context.connect("action-changed", action_changed)

        area.connect("drag-begin", begin)
        area.connect("drag-end", end)
        area.connect("drag-failed", failed)
    else:
        targets = Gtk.TargetList.new([])
        targets.add_uri_targets(URIS)
        targets.add_text_targets(TEXT)
        area.drag_dest_set(Gtk.DestDefaults.ALL, None, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
        area.drag_dest_set_target_list(targets)

        def received(widget, context, x, y, data, info, time):
            if info == URIS:
                say("uris: " + "|".join(data.get_uris() or []))
            else:
                say("text: " + (data.get_text() or "").replace("\r", "\\r").replace("\n", "\\n"))

        area.connect("drag-data-received", received)
        area.connect("drag-motion", lambda w, c, x, y, t: say_once("motion") or False)

    said = set()

    def say_once(line):
        if line not in said:
            said.add(line)
            say(line)

    def mapped(widget, event):
        def report():
            origin = window.get_window().get_origin()
            alloc = window.get_allocation()
            say("ready %d %d" % (origin.x + alloc.width // 2, origin.y + alloc.height // 2))
            return False
        # After the first frame is drawn.
        GLib.idle_add(report)
        return False

    window.connect("map-event", mapped)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
