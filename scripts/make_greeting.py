#!/usr/bin/env python3
"""Draws the welcome window's picture, data/welcome/greeting.bmp (run from
the top of the tree; the output is committed, so the build needs no
Python).

The project's own drawing: a sky that pales towards the bottom, where the
window's four buttons stand on it, and a large letter with a gold seal in
the upper part. An 8-bit bitmap with its own palette, 480 x 300 (the
window stretches it over its whole area, keeping these proportions)."""

import os
import struct

WIDTH, HEIGHT = 480, 300
OUT = os.path.join("data", "welcome", "greeting.bmp")

SKY = 128  # palette entries 0..127: the sky, top to bottom
PAPER = 128  # 128..191: the letter's paper, light to shaded
GOLD = 192  # 192..223: the seal
INK = 224  # 224..255: outlines


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def palette():
    p = []
    top, middle, bottom = (52, 108, 186), (132, 184, 232), (244, 248, 252)
    for i in range(SKY):
        t = i / (SKY - 1)
        p.append(lerp(top, middle, t / 0.55) if t < 0.55 else lerp(middle, bottom, (t - 0.55) / 0.45))
    for i in range(64):
        p.append(lerp((255, 255, 255), (200, 210, 224), i / 63))
    for i in range(32):
        p.append(lerp((255, 214, 92), (196, 128, 20), i / 31))
    for i in range(32):
        p.append(lerp((120, 132, 150), (30, 40, 60), i / 31))
    return p


def inside_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])

    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= width * width


def draw():
    rows = []
    # The letter: a rectangle with its flap and folds.
    left, right, top, bottom = 150, 330, 40, 160
    flap_tip = ((left + right) / 2, 108)
    seal_centre, seal_radius = flap_tip, 15
    for y in range(HEIGHT):
        row = []
        sky = min(SKY - 1, int(y / (HEIGHT - 1) * (SKY - 1)))
        for x in range(WIDTH):
            index = sky
            # Soft light circles in the sky.
            for cx, cy, r in ((70, 60, 46), (420, 40, 34), (395, 130, 22)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    index = min(SKY - 1, sky + 14)
            if left <= x <= right and top <= y <= bottom:
                shade = int((y - top) / (bottom - top) * 20)
                index = PAPER + shade
                if inside_triangle(x, y, (left, top), (right, top), flap_tip):
                    index = PAPER + 28 + int((y - top) / (flap_tip[1] - top) * 10)
                edges = (
                    ((left, top), (right, top)), ((right, top), (right, bottom)),
                    ((right, bottom), (left, bottom)), ((left, bottom), (left, top)),
                    ((left, top), flap_tip), ((right, top), flap_tip),
                    ((left, bottom), (left + 70, 112)), ((right, bottom), (right - 70, 112)),
                )
                if any(near_segment(x, y, a, b, 1.6) for a, b in edges):
                    index = INK + 12
            d2 = (x - seal_centre[0]) ** 2 + (y - seal_centre[1]) ** 2
            if d2 <= seal_radius * seal_radius:
                index = GOLD + min(31, int(d2 ** 0.5 / seal_radius * 31))
            # The letter's shadow on the sky.
            if left + 6 <= x <= right + 6 and bottom < y <= bottom + 6 and index < SKY:
                index = max(0, index - 18)
            if right < x <= right + 6 and top + 6 <= y <= bottom + 6 and index < SKY:
                index = max(0, index - 18)
            row.append(index)
        rows.append(row)
    return rows


def write_bmp(path, rows, colours):
    stride = (WIDTH + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom row first
        pixels += bytes(row) + b"\0" * (stride - WIDTH)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 3780, 3780, 256, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


if __name__ == "__main__":
    write_bmp(OUT, draw(), palette())
    print(OUT)
