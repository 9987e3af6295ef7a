#!/usr/bin/python3
"""The library-order check (scripts/check_layers.py) over small trees.

Each folder under layers/ is a tree of its own: "sound" keeps every rule,
each other one breaks the rules in the ways its table row lists. The
script must pass the sound tree and name each breach of the others, so
that a change to its table cannot quietly stop it from catching one.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_layers.py")

# (tree, note, lines the script must print; none for a sound tree)
CASES = [
    ("sound",
     "the control base and drawing include each other and the window folder; "
     "FreeImage in a .cpp of draw/image; a concrete control on the control base; "
     "the interface editor on the dialog kit and on controls",
     []),
    ("window-includes-controls",
     "the window system reaches up to a concrete control",
     ["window/kx_window_base.cpp:1: kx_window includes controls/button/kx_button.h of kx_controls, "
      "which is not below it"]),
    ("freeimage-outside-image",
     "FreeImage outside the .cpp files of draw/image",
     ["draw/image/kx_picture.h:2: header includes <FreeImage.h>; outside libraries stay in platform/ "
      "or the .cpp that wraps them",
      "draw/kx_surface.cpp:1: <FreeImage.h> outside platform/ and the sources that wrap it"]),
    ("dialogs-include-interface",
     "the dialog kit reaches up to the interface editor",
     ["dialogs/kx_dialog.cpp:1: kx_dialogs includes dialogs/interface/kx_interface_editor.h of "
      "kx_interface, which is not below it"]),
]


def main():
    failures = 0
    for tree, note, expected in CASES:
        root = os.path.join(HERE, "layers", tree)
        run = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        lines = sorted(line for line in run.stdout.splitlines() if line)
        want_code = 1 if expected else 0
        if run.returncode != want_code or lines != sorted(expected):
            failures += 1
            print(f"FAIL {tree} ({note}): exit {run.returncode}, wanted {want_code}")
            for line in lines:
                print(f"  printed: {line}")
            for line in expected:
                print(f"  wanted:  {line}")
            if run.stderr:
                print(f"  stderr: {run.stderr.strip()}")
        else:
            print(f"ok   {tree}: {note}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
