#!/usr/bin/env python3
"""Draws the HTML editor's seven smiley pictures into data/smilies/ (run from
the top of the tree; the output is committed). Each is a 32-pixel yellow
face (PNG with alpha) whose file name holds the word the editor looks for:
smilie, winking, sad, confused, lol, mad and waiting. The build copies them
into the program's "Smilies" folder.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_stock_images import coverage, png, segment_distance  # noqa: E402

OUT = os.path.join("data", "smilies")
SIDE = 32
C = SIDE / 2


def face(features):
    """features: a list of (inside(x, y), colour) drawn over the face."""
    disc = coverage(SIDE, lambda x, y: (x - C) ** 2 + (y - C) ** 2 <= (C - 1) ** 2)
    rim = coverage(SIDE, lambda x, y: (C - 2.2) ** 2 <= (x - C) ** 2 + (y - C) ** 2 <= (C - 1) ** 2)
    layers = [(coverage(SIDE, f), colour) for f, colour in features]
    rows = []
    for y in range(SIDE):
        row = []
        for x in range(SIDE):
            a = disc[y][x]
            r, g, b = 255, 214, 40
            shade = 1 - 0.25 * max(0.0, (x + y) / SIDE - 1)
            r, g, b = r * shade, g * shade, b * shade
            for grid, (cr, cg, cb) in [(rim, (150, 100, 0))] + layers:
                t = grid[y][x]
                r, g, b = r + (cr - r) * t, g + (cg - g) * t, b + (cb - b) * t
            row.append((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))
        rows.append(row)
    return png(SIDE, SIDE, rows)


DARK = (60, 35, 0)
RED = (200, 30, 30)


def eye(cx, cy, rx=1.8, ry=2.6):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def arc(cy, radius, start, end, width=1.6, cx=C):
    """An arc of a circle around (cx, cy) between two angles (degrees, 0 to
    the right, 90 down)."""
    def inside(x, y):
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        if not (start <= angle <= end):
            return False
        return abs(math.hypot(x - cx, y - cy) - radius) <= width / 2
    return inside


def line(ax, ay, bx, by, width=1.6):
    return lambda x, y: segment_distance(x, y, ax, ay, bx, by) <= width / 2


FACES = {
    "smilie": [(eye(11, 12), DARK), (eye(21, 12), DARK), (arc(15, 9, 30, 150), DARK)],
    "winking": [(line(8.5, 12.5, 13.5, 12.5), DARK), (eye(21, 12), DARK), (arc(15, 9, 30, 150), DARK)],
    "sad": [(eye(11, 12), DARK), (eye(21, 12), DARK), (arc(29, 8, 215, 325), DARK)],
    "confused": [(eye(11, 12), DARK), (eye(21, 12), DARK),
                 (lambda x, y: abs(y - (22 + 2 * math.sin((x - 9) / 14 * 2 * math.pi))) <= 0.9 and 9 <= x <= 23, DARK)],
    "lol": [(arc(13, 3, 190, 350), DARK), (lambda x, y: arc(13, 3, 190, 350)(x - 10, y), DARK),
            (lambda x, y: (x - C) ** 2 + (y - 19) ** 2 <= 64 and y >= 19, DARK),
            (lambda x, y: (x - C) ** 2 + (y - 24.5) ** 2 <= 9 and y >= 23, RED)],
    "mad": [(eye(11, 14), DARK), (eye(21, 14), DARK), (line(7, 8, 14, 11), DARK), (line(25, 8, 18, 11), DARK),
            (arc(29, 8, 215, 325), RED)],
    "waiting": [(eye(11, 12), DARK), (eye(21, 12), DARK), (line(10, 22, 22, 22), DARK)],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, features in FACES.items():
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(face(features))


if __name__ == "__main__":
    main()
