#!/usr/bin/env python3
"""Draws the program's stock images into data/images/ (run from the top of
the tree; the output is committed, so the build needs no Python).

- The recoloured glyphs: 2127 (check mark), 2134 (cross), 2146 (radio
  button) and 2174-2177 (triangles up, right, down, left), as BMP files with
  the sizes and palettes the glyph painters recolour.
- The program's window icon (3305): an envelope at 16, 32 and 48 pixels,
  32-bit with alpha, as an .ico file.
- The buttons' OK (2060), Cancel (2061) and Help (2062) pictures: a green
  check mark, a red cross and a blue disc with a question mark (PNG, alpha).
- The message windows' pictures (2063-2076): error, information, warning,
  question, abort, death and success, and No, Refresh, Delete, Copy, Save
  As, Export and Import (PNG, alpha).
- The help window's icon (2099): a blue book with a question mark on its
  cover, at 16, 32 and 48 pixels as an .ico file (the window's class and
  small icon), and at 32 pixels as the stock picture of the same number.
- The default drag image (2169): two sheets of paper, one over the other,
  as a 32-bit BMP with alpha (it is loaded as a DIB).
- The interface editor's About picture (2025): a painter's palette with
  six colours and a brush, 128 pixels (PNG, alpha).
- A placeholder for every other stock image id in 2000-2179 (2148, the
  built-in skin, is no picture): a framed grey
  square with a diagonal and its id written in it (PNG; 2039 as a BMP, which
  is how it is loaded), so that a missing picture is plain to see.
- stock_images.cmake: the resource list the program embeds.
"""

import os
import struct
import sys
import zlib

OUT = os.path.join("data", "images")

GLYPHS = {2127, 2134, 2146, 2174, 2175, 2176, 2177}
# Ids in the stock range that hold something other than a picture: 2148 is
# the built-in skin's text (data/skins/builtin.skin).
NOT_IMAGES = {2148}
WINDOW_ICON = 3305
BUTTON_ICONS = {2060: "ok", 2061: "cancel", 2062: "help"}
# The message windows' pictures: the icon kinds of a message box and the
# pictures of its buttons and window menu.
MESSAGE_ICONS = {2063: "error", 2064: "information", 2065: "warning", 2066: "question", 2067: "abort",
                 2068: "death", 2069: "success", 2070: "no", 2071: "refresh", 2072: "delete", 2073: "copy",
                 2074: "save_as", 2075: "export", 2076: "import"}
DRAG_IMAGE = 2169
HELP_ICON = 2099
EDITOR_PICTURE = 2025

# --- Writers ---


def bmp(width, height, bits, rows, palette):
    """rows: top-down lists of palette indexes; palette: (r, g, b)."""
    per_byte = 8 // bits
    stride = ((width * bits + 31) // 32) * 4
    data = b""
    for row in reversed(rows):
        packed = bytearray(stride)
        for x, v in enumerate(row):
            byte, slot = divmod(x, per_byte)
            packed[byte] |= v << (8 - bits * (slot + 1))
        data += bytes(packed)
    entries = 1 << bits
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    table += b"\0" * (4 * (entries - len(palette)))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, entries, 0)
    offset = 14 + 40 + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + table + data


def bmp32(width, height, pixels):
    """pixels: top-down rows of (r, g, b, a); a bottom-up 32-bit BI_RGB
    file with the alpha in each pixel's top byte."""
    data = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + 40
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + data


def png(width, height, pixels):
    """pixels: top-down rows of (r, g, b, a)."""
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """images: (side, top-down rows of (r, g, b, a)); 32-bit BMP entries."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for side, pixels in images:
        colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
        mask_stride = ((side + 31) // 32) * 4
        mask = b"\0" * (mask_stride * side)
        header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        blob = header + colour + mask
        entries.append(struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


# --- Shapes, by coverage of supersampled pixels ---


def coverage(side, inside, samples=4):
    """A side x side grid of the share of each pixel for which inside(x, y)
    holds (x, y in pixel units, 0..side)."""
    grid = []
    for y in range(side):
        row = []
        for x in range(side):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                        hits += 1
            row.append(hits / (samples * samples))
        grid.append(row)
    return grid


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def stroke(points, width):
    def inside(x, y):
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= width / 2 for i in range(len(points) - 1))
    return inside


def shaded(side, inside, light_side):
    """Palette indexes 0 (outside), 1 (the shape), 2 (its lit edge) and 3
    (its shaded edge): the glyph painters recolour 2 lighter and 3 darker."""
    grid = coverage(side, inside)
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            c = grid[y][x]
            if c < 0.5:
                row.append(0)
            elif c < 1.0:
                row.append(2 if light_side(x, y) else 3)
            else:
                row.append(1)
        rows.append(row)
    return rows


def glyph_check():
    inside = stroke([(7, 19), (14, 27), (29, 9)], 5.5)
    return shaded(36, inside, lambda x, y: x + y < 36)


def glyph_cross():
    def inside(x, y):
        return stroke([(8, 8), (28, 28)], 5.0)(x, y) or stroke([(28, 8), (8, 28)], 5.0)(x, y)
    return shaded(36, inside, lambda x, y: y < 18)


def glyph_radio():
    # 17 transparent, 18 face, 12 lit rim (top left), 0 shaded rim (bottom
    # right), 6 the dot.
    side, c, r = 44, 22.0, 20.0
    grid = coverage(side, lambda x, y: (x - c) ** 2 + (y - c) ** 2 <= r * r)
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            px, py = x + 0.5, y + 0.5
            d = ((px - c) ** 2 + (py - c) ** 2) ** 0.5
            if grid[y][x] < 0.5:
                row.append(17)
            elif d <= 7.5:
                row.append(6)
            elif d >= r - 2.5:
                row.append(12 if px + py < 2 * c else 0)
            else:
                row.append(18)
        rows.append(row)
    return rows


def glyph_triangle(direction):
    # Up, right, down, left: 0 transparent, 1 the colour.
    side = 48

    def up(x, y):
        return 12 <= y <= 36 and abs(x - 24) <= (y - 12)

    turns = {"up": lambda x, y: up(x, y), "down": lambda x, y: up(x, side - y),
             "left": lambda x, y: up(y, x), "right": lambda x, y: up(y, side - x)}
    grid = coverage(side, turns[direction])
    return [[1 if c >= 0.5 else 0 for c in row] for row in grid]


# The colours the glyph files carry (the painters replace them).
def palette16(colours):
    return colours + [(0, 0, 0)] * (16 - len(colours))


def palette256(entries):
    table = [(0, 0, 0)] * 256
    for index, colour in entries.items():
        table[index] = colour
    return table


# --- Placeholders ---

DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def placeholder(number, side=32):
    grey, frame, line, ink = (224, 224, 224, 255), (96, 96, 96, 255), (190, 190, 190, 255), (160, 0, 0, 255)
    pixels = [[grey] * side for _ in range(side)]
    for i in range(side):
        pixels[i][i] = line
        pixels[i][side - 1 - i] = line
        pixels[0][i] = pixels[side - 1][i] = pixels[i][0] = pixels[i][side - 1] = frame
    text = str(number)
    scale = 2
    width = len(text) * 3 * scale + (len(text) - 1) * scale
    left = (side - width) // 2
    top = (side - 5 * scale) // 2
    for n, ch in enumerate(text):
        for gy, bits in enumerate(DIGITS[ch]):
            for gx, bit in enumerate(bits):
                if bit == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            x = left + n * 4 * scale + gx * scale + sx
                            y = top + gy * scale + sy
                            pixels[y][x] = ink
    return pixels


# --- The window icon: a letter ---


def envelope(side):
    s = side / 48.0
    body = (37, 99, 186, 255)
    paper = (250, 250, 246, 255)
    fold = (150, 160, 175, 255)
    left, right, top, bottom = 4 * s, 44 * s, 11 * s, 37 * s
    flap = stroke([(left, top), (24 * s, 26 * s), (right, top)], max(1.2, 2.4 * s))
    pixels = []
    grid = coverage(side, lambda x, y: left <= x <= right and top <= y <= bottom)
    for y in range(side):
        row = []
        for x in range(side):
            c = grid[y][x]
            if c == 0:
                row.append((0, 0, 0, 0))
                continue
            px, py = x + 0.5, y + 0.5
            edge = px < left + 1.5 * s or px > right - 1.5 * s or py < top + 1.5 * s or py > bottom - 1.5 * s
            colour = body if edge else (fold if flap(px, py) else paper)
            row.append(colour[:3] + (int(255 * c),))
        pixels.append(row)
    return pixels


def painted(side, layers):
    """layers: (inside, (r, g, b)) painted in order over transparency, each
    anti-aliased by its coverage."""
    pixels = [[(0, 0, 0, 0)] * side for _ in range(side)]
    for inside, colour in layers:
        grid = coverage(side, inside)
        for y in range(side):
            for x in range(side):
                c = grid[y][x]
                if c == 0:
                    continue
                r, g, b, a = pixels[y][x]
                a0 = a / 255.0
                out_a = c + a0 * (1 - c)
                mix = [int(round((colour[i] * c + (r, g, b)[i] * a0 * (1 - c)) / out_a)) for i in range(3)]
                pixels[y][x] = (mix[0], mix[1], mix[2], int(round(255 * out_a)))
    return pixels


def button_icon(kind, side=32):
    if kind == "ok":
        return painted(side, [(stroke([(6, 17), (13, 24), (26, 8)], 5.0), (34, 139, 34))])
    if kind == "cancel":
        return painted(side, [(stroke([(8, 8), (24, 24)], 4.5), (200, 40, 40)),
                              (stroke([(24, 8), (8, 24)], 4.5), (200, 40, 40))])
    hook = stroke([(11.5, 12), (12.5, 9), (16, 7.5), (19.5, 9), (20.5, 12), (19.5, 15), (16, 17), (16, 20.5)], 3.2)
    return painted(side, [(lambda x, y: (x - 16) ** 2 + (y - 16) ** 2 <= 15 * 15, (40, 90, 190)),
                          (hook, (255, 255, 255)),
                          (lambda x, y: (x - 16) ** 2 + (y - 25) ** 2 <= 2.1 ** 2, (255, 255, 255))])


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    """Inside a convex or simple polygon (even-odd rule)."""
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def rect(l, t, r, b):
    return lambda x, y: l <= x <= r and t <= y <= b


def message_icon(kind, side=32):
    white = (255, 255, 255)
    question_hook = stroke([(11.5, 12), (12.5, 9), (16, 7.5), (19.5, 9), (20.5, 12), (19.5, 15), (16, 17),
                            (16, 20.5)], 3.2)
    if kind == "error":
        return painted(side, [(disc(16, 16, 15), (200, 36, 36)), (stroke([(10, 10), (22, 22)], 3.6), white),
                              (stroke([(22, 10), (10, 22)], 3.6), white)])
    if kind == "information":
        return painted(side, [(disc(16, 16, 15), (40, 90, 190)), (disc(16, 9.5, 2.3), white),
                              (rect(14, 14, 18, 25), white)])
    if kind == "warning":
        return painted(side, [(polygon([(16, 2), (31, 29), (1, 29)]), (230, 170, 20)),
                              (rect(14.4, 10, 17.6, 21), (30, 30, 30)), (disc(16, 25, 2.0), (30, 30, 30))])
    if kind == "question":
        return painted(side, [(disc(16, 16, 15), (40, 90, 190)), (question_hook, white), (disc(16, 25, 2.1), white)])
    if kind == "abort":
        octagon = [(10, 1), (22, 1), (31, 10), (31, 22), (22, 31), (10, 31), (1, 22), (1, 10)]
        return painted(side, [(polygon(octagon), (200, 36, 36)), (rect(7, 13.5, 25, 18.5), white)])
    if kind == "death":
        return painted(side, [(disc(16, 16, 15), (40, 40, 40)), (stroke([(10, 10), (22, 22)], 3.6), (220, 40, 40)),
                              (stroke([(22, 10), (10, 22)], 3.6), (220, 40, 40))])
    if kind == "success":
        return painted(side, [(disc(16, 16, 15), (34, 139, 34)), (stroke([(9, 16.5), (14, 21.5), (23, 10.5)], 3.6),
                                                                   white)])
    if kind == "no":
        return painted(side, [(disc(16, 16, 14), (200, 36, 36)), (rect(8, 13.5, 24, 18.5), white)])
    if kind == "refresh":
        def arc(x, y):
            d = ((x - 16) ** 2 + (y - 16) ** 2) ** 0.5
            return 8 <= d <= 12 and not (x > 16 and y < 16)
        return painted(side, [(arc, (34, 139, 34)), (polygon([(16, 2), (24, 10), (16, 14)]), (34, 139, 34))])
    if kind == "delete":
        return painted(side, [(rect(8, 6, 24, 9), (90, 90, 90)), (rect(13, 3, 19, 6), (90, 90, 90)),
                              (polygon([(9, 10), (23, 10), (21, 29), (11, 29)]), (120, 120, 120)),
                              (rect(13, 13, 14.5, 26), white), (rect(17.5, 13, 19, 26), white)])
    if kind == "copy":
        dark = (60, 60, 60)
        return painted(side, [(rect(4, 3, 20, 22), dark), (rect(6, 5, 18, 20), white),
                              (rect(12, 10, 28, 29), dark), (rect(14, 12, 26, 27), white)])
    if kind in ("export", "import"):
        # A sheet with lines of text, and a green arrow leaving it to the
        # right (export) or coming into it from the left (import).
        edge = (90, 100, 115)
        lines = [(rect(6, y, 15, y + 1.2), (70, 110, 180)) for y in (9, 13, 17, 21)]
        sheet = [(rect(3, 3, 19, 28), edge), (rect(4, 4, 18, 27), white)] + lines
        green = (34, 139, 34)
        if kind == "export":
            arrow = [(rect(14, 13.5, 23, 18.5), green), (polygon([(22, 8), (31, 16), (22, 24)]), green)]
        else:
            arrow = [(rect(1, 13.5, 10, 18.5), green), (polygon([(9, 8), (18, 16), (9, 24)]), green)]
        return painted(side, sheet + arrow)
    return painted(side, [(rect(3, 3, 29, 29), (40, 90, 190)), (rect(8, 4, 24, 13), white),
                          (rect(18, 5, 21, 11), (40, 90, 190)), (rect(7, 18, 25, 29), (230, 230, 230))])


def help_icon(side):
    """A closed book standing upright, its pages showing at the right and
    the bottom, a white question mark on the blue cover."""
    k = side / 32.0

    def at(points):
        return [(x * k, y * k) for (x, y) in points]

    cover = (40, 90, 190)
    spine = (24, 58, 130)
    pages = (246, 244, 236)
    white = (255, 255, 255)
    hook = stroke(at([(12.5, 12), (13.5, 9), (17, 7.5), (20.5, 9), (21.5, 12), (20.5, 15), (17, 17), (17, 20)]),
                  max(1.6, 3.0 * k))
    return painted(side, [(polygon(at([(8, 3), (29, 3), (29, 29), (8, 29)])), pages),
                          (polygon(at([(5, 2), (27, 2), (27, 27), (5, 27)])), cover),
                          (polygon(at([(5, 2), (8.5, 2), (8.5, 27), (5, 27)])), spine),
                          (polygon(at([(5, 27), (27, 27), (29, 29), (7, 30)])), pages),
                          (hook, white),
                          (disc(17 * k, 23.5 * k, max(1.0, 1.9 * k)), white)])


def drag_image(side=32):
    """Two sheets of paper, the front one with lines of text and a folded
    corner: what is dragged."""
    edge = (90, 100, 115)
    paper = (252, 252, 250)
    line = (70, 110, 180)
    back = [(rect(9, 2, 28, 25), edge), (rect(10, 3, 27, 24), (236, 238, 242))]
    front_outline = polygon([(4, 7), (18, 7), (24, 13), (24, 30), (4, 30)])
    front_paper = polygon([(5, 8), (17.5, 8), (23, 13.5), (23, 29), (5, 29)])
    fold = polygon([(17, 7.5), (24, 14.5), (17, 14.5)])
    lines = [(rect(8, y, 20 if y < 24 else 15, y + 1.2), line) for y in (17, 20.5, 24)]
    return painted(side, back + [(front_outline, edge), (front_paper, paper), (fold, edge)] +
                   [(rect(8, 11, 14, 12.2), line)] + lines)


def editor_picture(side=128):
    """A wooden palette with a thumb hole, six colour dabs and a brush laid
    across it, drawn on a 32-unit grid scaled to side."""
    k = side / 32.0

    def scaled(inside):
        return lambda x, y: inside(x / k, y / k)

    def palette_shape(x, y):
        body = ((x - 15.5) / 14.5) ** 2 + ((y - 16.5) / 11.5) ** 2 <= 1.0
        notch = (x - 27) ** 2 + (y - 23) ** 2 <= 4.5 ** 2
        hole = (x - 22) ** 2 + (y - 21) ** 2 <= 2.2 ** 2
        return body and not notch and not hole

    def palette_edge(x, y):
        return palette_shape(x, y) and not palette_shape_inner(x, y)

    def palette_shape_inner(x, y):
        return ((x - 15.5) / 13.6) ** 2 + ((y - 16.5) / 10.6) ** 2 <= 1.0 and \
            (x - 27) ** 2 + (y - 23) ** 2 > 5.3 ** 2 and (x - 22) ** 2 + (y - 21) ** 2 > 3.0 ** 2

    dabs = [((7.5, 14), (214, 40, 40)), ((11.5, 9.5), (245, 160, 20)), ((17.5, 8.5), (240, 215, 40)),
            ((23, 10.5), (60, 170, 70)), ((8.5, 20.5), (40, 110, 210)), ((14, 23.5), (140, 70, 180))]
    layers = [(scaled(palette_shape), (196, 150, 96)), (scaled(palette_edge), (140, 98, 56))]
    for (cx, cy), colour in dabs:
        layers.append((scaled(disc(cx, cy, 2.6)), colour))
    layers.append((scaled(stroke([(29, 3), (17, 19)], 1.8)), (120, 72, 36)))
    layers.append((scaled(stroke([(17.4, 18.4), (15.2, 21.4)], 2.6)), (170, 170, 180)))
    layers.append((scaled(polygon([(14.2, 20.6), (16.4, 22.2), (13.6, 25.8), (12.6, 25.0)])), (30, 30, 30)))
    return painted(side, layers)


def main():
    os.makedirs(OUT, exist_ok=True)
    resources = []

    def write(name, data, kind, number):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        resources.append((kind, number, name))

    # Base colours of the templates: box white, mark black and its shades.
    write("glyph_2127_check.bmp",
          bmp(36, 36, 4, glyph_check(), palette16([(255, 255, 255), (0, 0, 0), (96, 96, 96), (0, 0, 0)])),
          "BINARY", 2127)
    write("glyph_2134_cross.bmp",
          bmp(36, 36, 4, glyph_cross(), palette16([(255, 0, 255), (0, 0, 0), (96, 96, 96), (0, 0, 0)])),
          "BINARY", 2134)
    write("glyph_2146_radio.bmp",
          bmp(44, 44, 8, glyph_radio(),
              palette256({17: (255, 0, 255), 18: (240, 240, 240), 6: (0, 0, 0), 12: (255, 255, 255),
                          0: (128, 128, 128)})),
          "BINARY", 2146)
    for number, direction in ((2174, "up"), (2175, "right"), (2176, "down"), (2177, "left")):
        write("glyph_%d_%s.bmp" % (number, direction),
              bmp(48, 48, 8, glyph_triangle(direction), palette256({0: (255, 0, 255), 1: (0, 0, 0)})),
              "BINARY", number)
    write("window_icon_3305.ico", ico([(side, envelope(side)) for side in (16, 32, 48)]), "ICON", WINDOW_ICON)
    write("help_icon_%d.ico" % HELP_ICON, ico([(side, help_icon(side)) for side in (16, 32, 48)]), "ICON", HELP_ICON)
    placeholders = []
    for number in range(2000, 2180):
        if number in GLYPHS or number in NOT_IMAGES:
            continue
        if number in BUTTON_ICONS:
            kind = BUTTON_ICONS[number]
            write("button_%d_%s.png" % (number, kind), png(32, 32, button_icon(kind)), "BINARY", number)
            continue
        if number in MESSAGE_ICONS:
            kind = MESSAGE_ICONS[number]
            write("message_%d_%s.png" % (number, kind), png(32, 32, message_icon(kind)), "BINARY", number)
            continue
        if number == HELP_ICON:
            write("help_%d.png" % number, png(32, 32, help_icon(32)), "BINARY", number)
            continue
        if number == EDITOR_PICTURE:
            write("editor_%d.png" % number, png(128, 128, editor_picture(128)), "BINARY", number)
            continue
        if number == DRAG_IMAGE:
            write("drag_%d.bmp" % number, bmp32(32, 32, drag_image()), "BINARY", number)
            continue
        pixels = placeholder(number)
        if number == 2039:
            # Loaded at start-up as a BMP.
            palette = sorted({p[:3] for row in pixels for p in row})
            index = {c: i for i, c in enumerate(palette)}
            rows = [[index[p[:3]] for p in row] for row in pixels]
            write("placeholder_%d.bmp" % number, bmp(32, 32, 8, rows, palette), "BINARY", number)
        else:
            write("placeholder_%d.png" % number, png(32, 32, pixels), "BINARY", number)
        placeholders.append(number)

    with open(os.path.join(OUT, "stock_images.cmake"), "w") as f:
        f.write("# Written by scripts/make_stock_images.py: the program's stock images as\n"
                "# resource triples (type, number, file) for ostrel_embed_resources.\n"
                "set(STOCK_IMAGE_RESOURCES\n")
        for kind, number, name in resources:
            f.write("  %s %d ${CMAKE_CURRENT_LIST_DIR}/%s\n" % (kind, number, name))
        f.write(")\n")
    print("%d resources, %d placeholders" % (len(resources), len(placeholders)), file=sys.stderr)


if __name__ == "__main__":
    main()
