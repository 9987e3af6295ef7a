#!/usr/bin/env python3
"""Draws the e-mail client's images into data/images/client/ (run from the
top of the tree; the output is committed, so the build needs no Python).

All are the project's own drawings (see data/images/client/README):

- One picture for every client image (3001-3254 as bound at start-up, and
  3088): a framed blue square with its id written in it, so that a picture
  whose menu entry, button or list is not built yet is plain to see. The
  code that gives each its use draws its real picture here.
- The main window's icons: 3200-3203, the frames of the animation that
  plays while unread mail waits (a letter whose badge grows and glows);
  3204, the letter with nothing waiting; 3210, the letter with a red mark
  while a receive error is shown.
- The buttons' pictures (scripts/client_pictures.py), 48 pixels square:
  the client images the folder view's bars show, which take the place of
  their placeholders, and the main toolbar's, one per button
  (3600 onwards, in the order of client_pictures.TOOLBAR_PICTURES), and
  the navigation tree's folder pictures (3700 onwards, in the order of
  client_pictures.TREE_PICTURES), and the template help's function and
  variable icons (3710 onwards, client_pictures.TEMPLATE_PICTURES).
- 3087, the picture a drag of messages shows beside the pointer: a stack
  of three envelopes, 64 pixels square, as a 32-bit bitmap with alpha.
- 3090-3099, the layout preview's pictures of the folder and email
  viewers (client_pictures.LAYOUT_PREVIEW_PICTURES), 24-bit BITMAP
  resources.
- client_images.cmake: the resource list the program embeds.

Every other image is a PNG; the image library reads either whatever kind
the resource is bound with.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_stock_images as stock  # noqa: E402
import client_pictures as pictures  # noqa: E402

OUT = os.path.join("data", "images", "client")

KIND1 = ([*range(3001, 3007), *range(3008, 3016), *range(3017, 3031), *range(3032, 3035), *range(3036, 3039),
          3040, *range(3042, 3050), 3051, *range(3054, 3060), 3062, 3063, 3066, 3069, *range(3071, 3076),
          *range(3250, 3255)])
KIND2 = [3016, 3041, *range(3076, 3087), 3089, *range(3102, 3110)]
LOADED_AT_START = 3088
WINDOW_ICONS = [3200, 3201, 3202, 3203, 3204, 3210]
MESSAGE_DRAG = 3087


def placeholder(number, side=32):
    pixels = stock.placeholder(number, side)
    # Blue instead of the stock images' grey, so the two sets tell apart.
    swap = {(224, 224, 224, 255): (214, 228, 248, 255), (96, 96, 96, 255): (37, 99, 186, 255),
            (190, 190, 190, 255): (170, 196, 232, 255)}
    return [[swap.get(p, p) for p in row] for row in pixels]


def window_icon(number, side=32):
    """The letter, with a badge: gold and growing over the animation's
    frames, none for 3204, a red cross for 3210."""
    pixels = stock.envelope(side)
    s = side / 32.0
    if number == 3204:
        # Nothing waits: the letter greyed.
        return [[(int(r * 0.3 + 150), int(g * 0.3 + 150), int(b * 0.3 + 150), a) for (r, g, b, a) in row]
                for row in pixels]
    if number == 3210:
        layers = [(stock.disc(24 * s, 22 * s, 7.5 * s), (200, 36, 36)),
                  (stock.stroke([(21 * s, 19 * s), (27 * s, 25 * s)], 2.0 * s), (255, 255, 255)),
                  (stock.stroke([(27 * s, 19 * s), (21 * s, 25 * s)], 2.0 * s), (255, 255, 255))]
    else:
        step = number - 3200
        radius = (4.5 + 1.2 * step) * s
        glow = (255, 200 - 25 * step, 40)
        layers = [(stock.disc(24 * s, 22 * s, radius + 1.2 * s), (120, 70, 0)),
                  (stock.disc(24 * s, 22 * s, radius), glow)]
    badge = stock.painted(side, layers)
    out = []
    for y in range(side):
        row = []
        for x in range(side):
            r, g, b, a = badge[y][x]
            if a == 0:
                row.append(pixels[y][x])
                continue
            r0, g0, b0, a0 = pixels[y][x]
            c = a / 255.0
            row.append((int(r * c + r0 * (1 - c)), int(g * c + g0 * (1 - c)), int(b * c + b0 * (1 - c)),
                        max(a, a0)))
        out.append(row)
    return out


def envelope_stack(side=64):
    """Three envelopes, each lower-left one in front of the one behind it,
    in the colours of the window icon's letter."""
    s = side / 64.0
    body = (37, 99, 186)
    paper = (250, 250, 246)
    fold = (150, 160, 175)
    layers = []
    for dx, dy in ((18, 6), (11, 15), (4, 24)):
        left, top, right, bottom = dx * s, dy * s, (dx + 42) * s, (dy + 30) * s
        inset = 1.8 * s
        layers += [(stock.rect(left, top, right, bottom), body),
                   (stock.rect(left + inset, top + inset, right - inset, bottom - inset), paper),
                   (stock.stroke([(left + inset, top + inset), ((left + right) / 2, top + 16 * s),
                                  (right - inset, top + inset)], max(1.2, 2.4 * s)), fold)]
    return stock.painted(side, layers)


def bmp24(width, height, pixels):
    """pixels: top-down rows of (r, g, b); a bottom-up 24-bit BI_RGB file,
    each row padded to four bytes."""
    pad = b"\0" * ((4 - (width * 3) % 4) % 4)
    data = b"".join(b"".join(bytes((b, g, r)) for (r, g, b) in row) + pad for row in reversed(pixels))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + 40
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + data


def main():
    os.makedirs(OUT, exist_ok=True)
    ids = sorted(KIND1 + KIND2 + [LOADED_AT_START])
    assert len(KIND1) == 64 and len(KIND2) == 22 and len(set(ids)) == 87
    for number in ids:
        name = pictures.CLIENT_IMAGE_PICTURES.get(number)
        data = stock.png(48, 48, pictures.picture(name)) if name else stock.png(32, 32, placeholder(number))
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(data)
    for number in WINDOW_ICONS:
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(stock.png(32, 32, window_icon(number)))
    with open(os.path.join(OUT, "client_%d.bmp" % MESSAGE_DRAG), "wb") as f:
        f.write(stock.bmp32(64, 64, envelope_stack()))
    toolbar = [pictures.TOOLBAR_PICTURE_FIRST + i for i in range(len(pictures.TOOLBAR_PICTURES))]
    for number, name in zip(toolbar, pictures.TOOLBAR_PICTURES):
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(stock.png(48, 48, pictures.picture(name)))
    tree = [pictures.TREE_PICTURE_FIRST + i for i in range(len(pictures.TREE_PICTURES))]
    for number, name in zip(tree, pictures.TREE_PICTURES):
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(stock.png(48, 48, pictures.picture(name)))
    template = [pictures.TEMPLATE_PICTURE_FIRST + i for i in range(len(pictures.TEMPLATE_PICTURES))]
    for number, name in zip(template, pictures.TEMPLATE_PICTURES):
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(stock.png(48, 48, pictures.picture(name)))
    for number, (width, height, draw) in pictures.LAYOUT_PREVIEW_PICTURES.items():
        with open(os.path.join(OUT, "client_%d.bmp" % number), "wb") as f:
            f.write(bmp24(width, height, draw()))
    files = {number: ("BINARY", "client_%d.png" % number) for number in ids + WINDOW_ICONS + toolbar + tree + template}
    files[MESSAGE_DRAG] = ("BINARY", "client_%d.bmp" % MESSAGE_DRAG)
    for number in pictures.LAYOUT_PREVIEW_PICTURES:
        files[number] = ("BITMAP", "client_%d.bmp" % number)
    ids = sorted(files)
    with open(os.path.join("data", "images", "client_images.cmake"), "w") as f:
        f.write("# Written by scripts/make_client_images.py: the e-mail client's images as\n"
                "# resource triples (type, number, file) for ostrel_embed_resources.\n"
                "set(CLIENT_IMAGE_RESOURCES\n")
        for number in ids:
            f.write("  %s %d ${CMAKE_CURRENT_LIST_DIR}/client/%s\n" % (files[number][0], number, files[number][1]))
        f.write(")\n")
    print("%d images" % len(ids), file=sys.stderr)


if __name__ == "__main__":
    main()
