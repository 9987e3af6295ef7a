#!/usr/bin/env python3
"""Draws the stock textures into data/korvex/textures.pack (run from the top
of the tree; the output is committed, so the build needs no Python).

Every texture is a 64 x 64 tile, drawn from a formula (and a fixed-seed
noise) so that it repeats without a seam, stored as a packed DIB: a 40-byte
BITMAPINFOHEADER, then 24-bit rows, bottom row first.

The pack (all fields little-endian u32):
  "KXTP", version 1, count,
  count entries of (name offset, name length, data offset, data length),
  then the names and the pictures.
"""

import math
import os
import struct

SIZE = 64
OUT = os.path.join("data", "korvex", "textures.pack")


class Noise:
    """Value noise on a grid that wraps at the tile's edge."""

    def __init__(self, seed, cells):
        state = seed
        self.cells = cells
        self.grid = []
        for _ in range(cells * cells):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            self.grid.append((state >> 8) / float(1 << 23))

    def at(self, x, y):
        c = self.cells
        fx, fy = x * c / SIZE, y * c / SIZE
        x0, y0 = int(fx) % c, int(fy) % c
        x1, y1 = (x0 + 1) % c, (y0 + 1) % c
        tx, ty = fx - int(fx), fy - int(fy)
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        g = self.grid
        a = g[y0 * c + x0] * (1 - tx) + g[y0 * c + x1] * tx
        b = g[y1 * c + x0] * (1 - tx) + g[y1 * c + x1] * tx
        return a * (1 - ty) + b * ty


def turbulence(seed, x, y):
    return sum(Noise(seed + i, 4 << i).at(x, y) / (1 << i) for i in range(4)) / 1.875


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def wave(v):
    return 0.5 + 0.5 * math.sin(2 * math.pi * v)


TAU = 2 * math.pi


def brushed_steel(x, y):
    return mix((150, 155, 160), (215, 220, 225), Noise(11, 64).at(x, y * 0.05) * 0.7 + Noise(12, 8).at(x, y) * 0.3)


def bricks(x, y):
    row = y // 16
    bx = (x + (16 if row % 2 else 0)) % SIZE
    if y % 16 in (0, 1) or bx % 32 in (0, 1):
        return (200, 196, 186)
    return mix((150, 60, 45), (185, 85, 60), turbulence(21, x, y))


def canvas(x, y):
    t = 0.5 * wave(x / 4) + 0.5 * wave(y / 4)
    return mix((205, 195, 170), (235, 228, 205), t * 0.7 + Noise(31, 16).at(x, y) * 0.3)


def checks(x, y):
    return (70, 90, 140) if (x // 8 + y // 8) % 2 else (225, 230, 240)


def clouds(x, y):
    return mix((70, 120, 200), (250, 250, 255), turbulence(41, x, y) * 1.3 - 0.2)


def cork(x, y):
    n = Noise(51, 32).at(x, y)
    return mix((120, 80, 40), (205, 160, 105), n * 0.8 + Noise(52, 64).at(x, y) * 0.2)


def denim(x, y):
    t = wave((x + y) / 4)
    return mix((30, 50, 95), (85, 110, 160), t * 0.6 + Noise(61, 64).at(x, y) * 0.4)


def dots(x, y):
    dx, dy = x % 16 - 7.5, y % 16 - 7.5
    return (200, 60, 60) if dx * dx + dy * dy < 16 else (250, 240, 225)


def granite(x, y):
    n = Noise(71, 64).at(x, y)
    if n > 0.85:
        return (30, 30, 35)
    return mix((120, 118, 125), (190, 185, 190), turbulence(72, x, y))


def herringbone(x, y):
    bx, by = x // 8, y // 8
    if (bx + by) % 2:
        t = wave((x - y) / 8)
    else:
        t = wave((x + y) / 8)
    return mix((140, 95, 55), (190, 140, 90), t * 0.5 + Noise(81, 16).at(x, y) * 0.5)


def lattice(x, y):
    on = (x + y) % 16 < 2 or (x - y) % 16 < 2
    return (95, 130, 70) if on else (235, 240, 220)


def linen(x, y):
    return mix((215, 210, 195), (245, 242, 232), Noise(91, 64).at(x, y * 0.1) * 0.5 + Noise(92, 64).at(x * 0.1, y) * 0.5)


def marble(x, y):
    t = wave(x / SIZE + turbulence(101, x, y) * 2.0)
    return mix((120, 125, 135), (245, 245, 240), t ** 0.4)


def mesh(x, y):
    return (60, 60, 65) if x % 8 == 0 or y % 8 == 0 else (175, 180, 185)


def paper(x, y):
    return mix((235, 230, 215), (252, 250, 243), Noise(111, 64).at(x, y) * 0.6 + turbulence(112, x, y) * 0.4)


def ripple(x, y):
    d = math.hypot(x - 32, y - 32)
    return mix((20, 90, 130), (120, 200, 230), wave(d / 8) * 0.8 + Noise(121, 8).at(x, y) * 0.2)


def sand(x, y):
    return mix((200, 170, 120), (240, 215, 165), Noise(131, 64).at(x, y) * 0.5 + wave(y / 16 + turbulence(132, x, y) * 0.5) * 0.5)


def slate(x, y):
    return mix((55, 65, 75), (105, 115, 125), turbulence(141, x, y * 0.5))


def stripes(x, y):
    return (40, 120, 80) if (x + y) % 16 < 8 else (225, 240, 230)


def tiles(x, y):
    if x % 32 == 0 or y % 32 == 0:
        return (130, 130, 130)
    return mix((210, 225, 235), (240, 248, 252), turbulence(151, x, y))


def waves(x, y):
    return mix((25, 60, 120), (90, 160, 210), wave(y / 16 + 0.25 * math.sin(TAU * x / SIZE)))


def weave(x, y):
    over = ((x // 8) + (y // 8)) % 2
    t = wave((y if over else x) / 8)
    return mix((170, 120, 60), (225, 185, 120), t)


def wood(x, y):
    t = wave(y / 16 + turbulence(161, x, y) * 1.5)
    return mix((115, 70, 35), (185, 130, 75), t)


TEXTURES = [
    ("Brushed Steel", brushed_steel), ("Bricks", bricks), ("Canvas", canvas), ("Checks", checks),
    ("Clouds", clouds), ("Cork", cork), ("Denim", denim), ("Dots", dots), ("Granite", granite),
    ("Herringbone", herringbone), ("Lattice", lattice), ("Linen", linen), ("Marble", marble),
    ("Mesh", mesh), ("Paper", paper), ("Ripple", ripple), ("Sand", sand), ("Slate", slate),
    ("Stripes", stripes), ("Tiles", tiles), ("Waves", waves), ("Weave", weave), ("Wood", wood),
]


def packed_dib(draw):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, SIZE * SIZE * 3, 2835, 2835, 0, 0)
    rows = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom row first
        for x in range(SIZE):
            r, g, b = draw(x, y)
            rows += bytes((b, g, r))
    return header + bytes(rows)


def pack(entries):
    count = len(entries)
    at = 12 + 16 * count
    table, blobs = b"", b""
    for name, data in entries:
        n = name.encode("cp1252")
        table += struct.pack("<II", at + len(blobs), len(n))
        blobs += n
        table += struct.pack("<II", at + len(blobs), len(data))
        blobs += data
    return b"KXTP" + struct.pack("<II", 1, count) + table + blobs


def main():
    data = pack([(name, packed_dib(draw)) for name, draw in TEXTURES])
    with open(OUT, "wb") as f:
        f.write(data)
    print("%s: %d textures, %d bytes" % (OUT, len(TEXTURES), len(data)))


if __name__ == "__main__":
    main()
