#!/usr/bin/env python3
"""Draws the e-mail client's images into data/images/client/ (run from the
top of the tree; the output is committed, so the build needs no Python).

All are the project's own drawings (see data/images/client/README):

- One picture for every client image (3001-3254 as bound at start-up, and
  3088): a framed blue square with its id written in it, so that a picture
  whose menu entry, button or list is not built yet is plain to see. The
  code that gives each its use draws its real picture here.
- client_images.cmake: the resource list the program embeds.

Every image is a PNG; the image library reads it whatever kind the
resource is bound with.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_stock_images as stock  # noqa: E402

OUT = os.path.join("data", "images", "client")

KIND1 = ([*range(3001, 3007), *range(3008, 3016), *range(3017, 3031), *range(3032, 3035), *range(3036, 3039),
          3040, *range(3042, 3050), 3051, *range(3054, 3060), 3062, 3063, 3066, 3069, *range(3071, 3076),
          *range(3250, 3255)])
KIND2 = [3016, 3041, *range(3076, 3087), 3089, *range(3102, 3110)]
LOADED_AT_START = 3088


def placeholder(number, side=32):
    pixels = stock.placeholder(number, side)
    # Blue instead of the stock images' grey, so the two sets tell apart.
    swap = {(224, 224, 224, 255): (214, 228, 248, 255), (96, 96, 96, 255): (37, 99, 186, 255),
            (190, 190, 190, 255): (170, 196, 232, 255)}
    return [[swap.get(p, p) for p in row] for row in pixels]


def main():
    os.makedirs(OUT, exist_ok=True)
    ids = sorted(KIND1 + KIND2 + [LOADED_AT_START])
    assert len(KIND1) == 64 and len(KIND2) == 22 and len(set(ids)) == 87
    for number in ids:
        data = stock.png(32, 32, placeholder(number))
        with open(os.path.join(OUT, "client_%d.png" % number), "wb") as f:
            f.write(data)
    with open(os.path.join("data", "images", "client_images.cmake"), "w") as f:
        f.write("# Written by scripts/make_client_images.py: the e-mail client's images as\n"
                "# resource triples (type, number, file) for ostrel_embed_resources.\n"
                "set(CLIENT_IMAGE_RESOURCES\n")
        for number in ids:
            f.write("  BINARY %d ${CMAKE_CURRENT_LIST_DIR}/client/client_%d.png\n" % (number, number))
        f.write(")\n")
    print("%d images" % len(ids), file=sys.stderr)


if __name__ == "__main__":
    main()
