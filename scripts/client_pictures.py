"""The e-mail client's button pictures, drawn from a small set of motifs
(a letter, a page, a folder, a mailbox tray, a person, an address book, a
shield, a magnifier, arrows) and corner badges (plus, cross, lock, arrows),
so that every button has a picture of its own and buttons of one kind look
alike. Used by make_client_images.py.

Every motif is laid out on a 32-unit square and painted at any side.
"""

import math

import make_stock_images as stock

BLUE = (37, 99, 186)
DARK_BLUE = (22, 62, 128)
PAPER = (250, 250, 246)
LINE = (150, 160, 175)
DARK = (60, 60, 60)
GREY = (120, 120, 120)
FOLDER = (232, 184, 64)
FOLDER_EDGE = (168, 120, 24)
GREEN = (34, 139, 34)
RED = (200, 36, 36)
ORANGE = (226, 132, 20)
GOLD = (240, 190, 30)
PURPLE = (120, 70, 170)
SKIN = (236, 196, 160)
WHITE = (255, 255, 255)


def scaled(inside, side):
    k = 32.0 / side
    return lambda x, y: inside(x * k, y * k)


def paint(side, layers):
    return stock.painted(side, [(scaled(inside, side), colour) for inside, colour in layers])


def rect(l, t, r, b):
    return stock.rect(l, t, r, b)


def poly(points):
    return stock.polygon(points)


def line(points, width):
    return stock.stroke(points, width)


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def arc_points(cx, cy, r, a0, a1, n=10):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy - r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def head(tip, direction, size):
    """An arrow head: a triangle with its tip at tip pointing along
    direction (degrees, counter-clockwise from the right)."""
    a = math.radians(direction)
    dx, dy = math.cos(a), -math.sin(a)
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    nx, ny = -dy * size * 0.6, dx * size * 0.6
    return poly([tip, (bx + nx, by + ny), (bx - nx, by - ny)])


# --- Motifs: lists of (inside, colour) layers ---

def letter(l, t, r, b, body=BLUE):
    return [(rect(l, t, r, b), body), (rect(l + 1.3, t + 1.3, r - 1.3, b - 1.3), PAPER),
            (line([(l + 1.3, t + 1.6), ((l + r) / 2, t + (b - t) * 0.58), (r - 1.3, t + 1.6)], 1.6), LINE)]


def page(l, t, r, b, lines=True, colour=DARK):
    fold = min(r - l, b - t) * 0.3
    out = [(poly([(l, t), (r - fold, t), (r, t + fold), (r, b), (l, b)]), colour),
           (poly([(l + 1.2, t + 1.2), (r - fold - 0.5, t + 1.2), (r - 1.2, t + fold + 0.5), (r - 1.2, b - 1.2),
                  (l + 1.2, b - 1.2)]), PAPER),
           (poly([(r - fold, t), (r - fold, t + fold), (r, t + fold)]), colour)]
    if lines:
        y = t + fold + 2.5
        while y < b - 2.5:
            out.append((rect(l + 3, y, r - 3, y + 1.1), LINE))
            y += 3.2
    return out


def folder(l, t, r, b):
    w = r - l
    return [(poly([(l, t + 2), (l + w * 0.4, t + 2), (l + w * 0.48, t + 4.5), (r, t + 4.5), (r, b), (l, b)]),
             FOLDER_EDGE),
            (poly([(l + 1, t + 6), (r - 1, t + 6), (r - 1, b - 1), (l + 1, b - 1)]), FOLDER)]


def tray(l, t, r, b):
    """A mailbox: an in-tray with a letter in it."""
    mid = t + (b - t) * 0.45
    return (letter(l + 4, t, r - 4, mid + 4) +
            [(poly([(l, mid), (l + 5, mid), (l + 8, mid + 4), (r - 8, mid + 4), (r - 5, mid), (r, mid), (r, b), (l, b)]),
              DARK_BLUE),
             (rect(l + 1.4, mid + 1.4 + 3.5, r - 1.4, b - 1.4), (90, 140, 210))])


def person(cx, cy, s=1.0, colour=BLUE):
    return [(lambda x, y: (x - cx) ** 2 + (y - cy - 9 * s) ** 2 <= (8.5 * s) ** 2 and y <= cy + 13 * s, colour),
            (stock.disc(cx, cy - 3 * s, 5 * s), SKIN)]


def book(l, t, r, b):
    return ([(rect(l, t, r, b), DARK_BLUE), (rect(l + 3, t + 1.4, r - 1.4, b - 1.4), PAPER),
             (rect(l + 0.8, t + 3, l + 2.2, t + 5), WHITE), (rect(l + 0.8, b - 5, l + 2.2, b - 3), WHITE)] +
            person((l + r) / 2 + 1, t + (b - t) * 0.42, (b - t) / 36.0, BLUE))


def shield(l, t, r, b, colour=GREEN):
    cx = (l + r) / 2
    return [(poly([(cx, t), (r, t + 3), (r, t + (b - t) * 0.5), (cx, b), (l, t + (b - t) * 0.5), (l, t + 3)]), colour)]


def magnifier(cx, cy, r, colour=DARK):
    a = r * 0.707
    return [(stock.disc(cx, cy, r), (220, 236, 250)), (ring(cx, cy, r - 1.8, r), colour),
            (line([(cx + a + 0.5, cy + a + 0.5), (cx + a + r * 0.9, cy + a + r * 0.9)], 3.0), colour)]


def pencil(x0, y0, x1, y1):
    """From the point (x0, y0) to the end (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy * 2.2, ux * 2.2
    tip_len = 4.0
    bx, by = x0 + ux * tip_len, y0 + uy * tip_len
    return [(poly([(bx + px, by + py), (x1 + px, y1 + py), (x1 - px, y1 - py), (bx - px, by - py)]), ORANGE),
            (poly([(x0, y0), (bx + px, by + py), (bx - px, by - py)]), SKIN),
            (poly([(x0, y0), (x0 + ux * 1.6 + px * 0.4, y0 + uy * 1.6 + py * 0.4),
                   (x0 + ux * 1.6 - px * 0.4, y0 + uy * 1.6 - py * 0.4)]), DARK),
            (poly([(x1 - ux * 2.5 + px, y1 - uy * 2.5 + py), (x1 + px, y1 + py), (x1 - px, y1 - py),
                   (x1 - ux * 2.5 - px, y1 - uy * 2.5 - py)]), (230, 120, 140))]


def straight_arrow(x0, y0, x1, y1, colour, width=3.2, size=5.0):
    direction = math.degrees(math.atan2(-(y1 - y0), x1 - x0))
    a = math.radians(direction)
    back = (x1 - math.cos(a) * size * 0.8, y1 + math.sin(a) * size * 0.8)
    return [(line([(x0, y0), back], width), colour), (head((x1, y1), direction, size), colour)]


def curved_arrow(cx, cy, r, a0, a1, colour, width=3.0, size=5.0):
    """Along a circle from angle a0 to a1 (degrees), the head at a1."""
    pts = arc_points(cx, cy, r, a0, a1)
    tangent = a1 + (90 if a1 > a0 else -90)
    return [(line(pts[:-1], width), colour), (head(pts[-1], tangent, size), colour)]


def trash(l, t, r, b, colour=GREY):
    w = r - l
    return [(rect(l, t + 2, r, t + 4.5), colour), (rect(l + w * 0.35, t, r - w * 0.35, t + 2.5), colour),
            (poly([(l + 1, t + 5.5), (r - 1, t + 5.5), (r - 2.5, b), (l + 2.5, b)]), colour),
            (rect(l + w * 0.3, t + 8, l + w * 0.3 + 1.4, b - 2.5), WHITE),
            (rect(r - w * 0.3 - 1.4, t + 8, r - w * 0.3, b - 2.5), WHITE)]


def star(cx, cy, r, colour=GOLD):
    pts = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * 0.45
        a = math.radians(90 + 36 * i)
        pts.append((cx + rr * math.cos(a), cy - rr * math.sin(a)))
    return [(poly(pts), colour)]


def gear(cx, cy, r, colour=GREY):
    pts = []
    for i in range(32):
        a = math.radians(i * 360 / 32)
        rr = r if (i // 2) % 2 == 0 else r * 0.74
        pts.append((cx + rr * math.cos(a), cy - rr * math.sin(a)))
    return [(poly(pts), colour), (stock.disc(cx, cy, r * 0.34), WHITE)]


def lock(cx, cy, s=1.0, colour=ORANGE):
    return [(ring(cx, cy - 3 * s, 2.2 * s, 3.8 * s), DARK), (rect(cx - 5 * s, cy - 2 * s, cx + 5 * s, cy + 5 * s), colour),
            (stock.disc(cx, cy + 1 * s, 1.2 * s), DARK)]


def clock(cx, cy, r):
    return [(stock.disc(cx, cy, r), DARK), (stock.disc(cx, cy, r - 2), WHITE),
            (line([(cx, cy), (cx, cy - r * 0.6)], 1.8), DARK), (line([(cx, cy), (cx + r * 0.45, cy + r * 0.2)], 1.8), DARK)]


def globe(cx, cy, r):
    return [(stock.disc(cx, cy, r), (60, 140, 210)),
            (lambda x, y: abs((x - cx) ** 2 / ((r * 0.45) ** 2) + (y - cy) ** 2 / (r * r) - 1) < 0.18, WHITE),
            (rect(cx - r, cy - 0.6, cx + r, cy + 0.6), WHITE), (rect(cx - 0.6, cy - r, cx + 0.6, cy + r), WHITE)]


def speaker(l, t, s=1.0, colour=DARK):
    return [(poly([(l, t + 4 * s), (l + 4 * s, t + 4 * s), (l + 9 * s, t), (l + 9 * s, t + 16 * s), (l + 4 * s, t + 12 * s),
                   (l, t + 12 * s)]), colour),
            (lambda x, y: 3.5 * s <= math.hypot(x - l - 9 * s, y - t - 8 * s) <= 5 * s and x > l + 11 * s, colour),
            (lambda x, y: 7 * s <= math.hypot(x - l - 9 * s, y - t - 8 * s) <= 8.5 * s and x > l + 13 * s, colour)]


# --- Badges: a disc at the lower right with a white sign ---

def badge(kind, cx=24.5, cy=24.5, r=6.8):
    colours = {"plus": GREEN, "cross": RED, "minus": RED, "check": GREEN, "up": BLUE, "down": GREEN,
               "right": GREEN, "left": BLUE, "list": BLUE, "refresh": GREEN, "warn": ORANGE, "out": BLUE,
               "gear": GREY, "lock": None, "star": None, "magnifier": None, "no": None}
    base = [(stock.disc(cx, cy, r + 1.0), WHITE)]
    c = colours[kind]
    if c is not None:
        base.append((stock.disc(cx, cy, r), c))
    w = 2.2
    s = r * 0.55
    if kind == "plus":
        return base + [(rect(cx - s, cy - w / 2, cx + s, cy + w / 2), WHITE), (rect(cx - w / 2, cy - s, cx + w / 2, cy + s), WHITE)]
    if kind == "minus":
        return base + [(rect(cx - s, cy - w / 2, cx + s, cy + w / 2), WHITE)]
    if kind == "cross":
        return base + [(line([(cx - s * 0.8, cy - s * 0.8), (cx + s * 0.8, cy + s * 0.8)], w), WHITE),
                       (line([(cx + s * 0.8, cy - s * 0.8), (cx - s * 0.8, cy + s * 0.8)], w), WHITE)]
    if kind == "check":
        return base + [(line([(cx - s, cy), (cx - s * 0.25, cy + s * 0.75), (cx + s, cy - s * 0.7)], w), WHITE)]
    if kind in ("up", "down", "right", "left"):
        d = {"up": 90, "down": 270, "right": 0, "left": 180}[kind]
        a = math.radians(d)
        dx, dy = math.cos(a) * s, -math.sin(a) * s
        return base + straight_arrow(cx - dx, cy - dy, cx + dx, cy + dy, WHITE, 2.0, 4.0)
    if kind == "out":
        return base + straight_arrow(cx - s * 0.7, cy + s * 0.7, cx + s * 0.8, cy - s * 0.8, WHITE, 2.0, 4.0)
    if kind == "list":
        return base + [(rect(cx - s, cy - s * 0.8 + i * s * 0.8 - 0.6, cx + s, cy - s * 0.8 + i * s * 0.8 + 0.6), WHITE)
                       for i in range(3)]
    if kind == "refresh":
        return base + curved_arrow(cx, cy, s * 0.85, 120, 420, WHITE, 1.7, 3.2)
    if kind == "warn":
        return base + [(rect(cx - 1, cy - s, cx + 1, cy + s * 0.3), WHITE), (stock.disc(cx, cy + s * 0.8, 1.1), WHITE)]
    if kind == "gear":
        return base + gear(cx, cy, s * 1.3, WHITE)[:1] + [(stock.disc(cx, cy, s * 0.45), GREY)]
    if kind == "lock":
        return base + lock(cx, cy + 0.5, 0.9)
    if kind == "star":
        return base + star(cx, cy, r)
    if kind == "magnifier":
        return base + magnifier(cx - 1, cy - 1, 3.8)
    if kind == "no":
        return base + [(ring(cx, cy, r - 1.8, r), RED), (line([(cx - r * 0.6, cy + r * 0.6), (cx + r * 0.6, cy - r * 0.6)], 1.8), RED)]
    raise ValueError(kind)


# --- The pictures, by name ---

def two_letters():
    return letter(2, 4, 20, 17) + letter(8, 10, 27, 24)


PICTURES = {
    "reply": lambda: letter(9, 10, 30, 26) + curved_arrow(14, 16, 9, 80, 190, BLUE),
    "reply_all": lambda: letter(9, 10, 30, 26) + curved_arrow(14, 17, 8, 80, 190, BLUE) +
    curved_arrow(14, 17, 12.5, 70, 170, DARK_BLUE, 2.4, 4.0),
    "forward": lambda: letter(2, 10, 23, 26) + curved_arrow(18, 16, 9, 100, -10, GREEN),
    "delete": lambda: trash(7, 4, 25, 29),
    "redirect": lambda: letter(2, 4, 21, 18) + [(line([(11, 18), (11, 26)], 3.0), GREEN)] +
    straight_arrow(11, 26, 30, 26, GREEN),
    "resend": lambda: letter(2, 8, 21, 23) + straight_arrow(16, 26, 27, 26, GREEN, 2.6, 4.5) +
    straight_arrow(21, 26, 31, 26, GREEN, 2.6, 4.5),
    "recompose": lambda: letter(2, 6, 24, 23) + curved_arrow(22, 22, 6.5, 200, 480, GREEN, 2.4, 4.2),
    "save": lambda: [(rect(3, 3, 29, 29), BLUE), (rect(8, 4, 24, 13), WHITE), (rect(18, 5, 21, 11), BLUE),
                     (rect(7, 18, 25, 29), (230, 230, 230))] + letter(9, 20, 23, 28),
    "search": lambda: page(4, 2, 22, 26) + magnifier(18, 18, 7.5),
    "search_next": lambda: magnifier(12, 12, 8.5) + straight_arrow(17, 27, 31, 27, GREEN, 3.0, 5.0),
    "search_previous": lambda: magnifier(16, 12, 8.5) + straight_arrow(15, 27, 1, 27, BLUE, 3.0, 5.0),
    "send": lambda: letter(2, 5, 22, 20) + straight_arrow(8, 26, 30, 26, GREEN),
    "send_all": lambda: two_letters() + straight_arrow(12, 28.5, 31, 28.5, GREEN, 2.8, 4.6),
    "compose": lambda: page(3, 2, 22, 28) + pencil(14, 25, 29, 8),
    "compose_template": lambda: page(8, 1, 24, 21, False, GREY) + page(3, 6, 20, 29) + pencil(14, 26, 29, 9),
    "receive": lambda: letter(2, 14, 24, 29) + straight_arrow(24, 1, 24, 18, GREEN),
    "receive_all": lambda: letter(1, 9, 18, 21) + letter(6, 16, 24, 29) + straight_arrow(26, 1, 26, 20, GREEN, 3.0, 5.0),
    "trust_sender": lambda: person(13, 14, 1.0) + badge("check"),
    "inbox": lambda: tray(2, 4, 30, 28),
    "create_mailbox": lambda: tray(1, 2, 27, 24) + badge("plus"),
    "contacts": lambda: book(5, 2, 27, 30),
    "settings": lambda: gear(16, 16, 14),
    "mass_mail": lambda: letter(1, 2, 17, 13) + letter(14, 7, 30, 18) + letter(5, 15, 21, 26) +
    straight_arrow(22, 28, 31, 28, GREEN, 2.6, 4.4),
    "open_email": lambda: folder(1, 10, 27, 29) + letter(10, 2, 30, 16),
    "explore_data": lambda: folder(1, 4, 27, 26) + magnifier(20, 20, 6.5),
    "save_settings": lambda: [(rect(3, 3, 29, 29), BLUE), (rect(8, 4, 24, 13), WHITE), (rect(18, 5, 21, 11), BLUE),
                              (rect(7, 18, 25, 29), (230, 230, 230))] + gear(16, 23.5, 5.5, GREY),
    "export_settings": lambda: gear(13, 13, 11) + badge("out"),
    "import_settings": lambda: gear(13, 13, 11) + badge("down"),
    "import_messages": lambda: two_letters() + badge("down"),
    "receive_log": lambda: page(4, 1, 24, 29) + badge("down"),
    "send_log": lambda: page(4, 1, 24, 29) + badge("right"),
    "starred": lambda: star(16, 17, 14),
    "starred_on": lambda: star(16, 17, 14) + badge("check"),
    "add_curse": lambda: [(poly([(2, 4), (28, 4), (28, 20), (12, 20), (6, 26), (7, 20), (2, 20)]), RED),
                          (line([(6, 12), (10, 8), (14, 15), (18, 8), (22, 14)], 2.2), WHITE)] + badge("plus"),
    "add_clause": lambda: page(3, 1, 22, 28, True, RED) + badge("plus"),
    "add_trusted_address": lambda: letter(2, 4, 24, 19) + person(12, 19, 0.55, GREEN) + badge("check"),
    "add_trusted_domain": lambda: globe(13, 13, 11.5) + badge("check"),
    "mailbox_properties_list": lambda: tray(1, 2, 27, 24) + badge("list"),
    "create_folder": lambda: folder(1, 4, 27, 25) + badge("plus"),
    "delete_mailbox": lambda: tray(1, 2, 27, 24) + badge("cross"),
    "lock_mailbox": lambda: tray(1, 2, 27, 24) + badge("lock"),
    "mailbox_up": lambda: tray(1, 2, 27, 24) + badge("up"),
    "mailbox_down": lambda: tray(1, 2, 27, 24) + badge("down"),
    "mailbox_properties": lambda: tray(1, 2, 27, 24) + badge("gear"),
    "templates": lambda: page(12, 1, 29, 20, False, GREY) + page(7, 5, 24, 25, False, GREY) + page(2, 9, 19, 30),
    "create_subfolder": lambda: folder(1, 1, 22, 18) + folder(8, 10, 27, 26) + badge("plus"),
    "delete_folder": lambda: folder(1, 4, 27, 25) + badge("cross"),
    "empty_folder": lambda: folder(1, 4, 27, 25) + badge("minus"),
    "encrypt_folder": lambda: folder(1, 4, 27, 25) + badge("lock"),
    "encrypt": lambda: letter(2, 5, 26, 22) + badge("lock"),
    "containing_folder": lambda: folder(1, 4, 27, 25) + badge("out"),
    "folder_properties": lambda: folder(1, 4, 27, 25) + badge("gear"),
    "refresh_folder": lambda: folder(1, 4, 27, 25) + badge("refresh"),
    "search_folder": lambda: folder(1, 3, 25, 22) + magnifier(19, 19, 7),
    "ban_sender": lambda: person(13, 14, 1.0, GREY) + badge("no"),
    "colour": lambda: [(stock.disc(16, 16, 14), (235, 225, 205)), (stock.disc(10, 10, 3.2), RED),
                       (stock.disc(18, 8, 3.2), GOLD), (stock.disc(24, 14, 3.2), GREEN), (stock.disc(22, 22, 3.2), BLUE),
                       (stock.disc(10, 21, 3.6), WHITE)],
    "copy": lambda: page(3, 2, 19, 22, True) + page(12, 9, 29, 30, True),
    "edit": lambda: letter(2, 6, 24, 22) + pencil(16, 27, 30, 12),
    "related": lambda: letter(1, 3, 17, 14) + letter(14, 17, 30, 28) + [(line([(10, 14), (10, 22), (14, 22)], 1.8), GREY)],
    "report_phishing": lambda: letter(2, 4, 24, 19) + [(line([(24, 20), (24, 26), (22, 28), (20, 27)], 1.6), DARK)] +
    badge("warn", 9, 24.5),
    "save_to_file": lambda: page(3, 1, 21, 25, False) + letter(6, 9, 18, 18) + badge("down"),
    "shred": lambda: page(5, 1, 27, 16, True) + [(rect(6 + 4 * i, 18, 8 + 4 * i, 30 - (i % 2) * 3), GREY) for i in range(6)],
    "spam_check": lambda: letter(2, 4, 24, 19) + badge("magnifier", 22, 23, 8),
    "speak": lambda: speaker(3, 8, 1.0),
    "trust_all": lambda: shield(3, 2, 29, 30) + [(line([(9, 16), (14, 21), (23, 10)], 3.2), WHITE)],
    "trust_audio": lambda: shield(3, 2, 29, 30) + speaker(8.5, 9, 0.62, WHITE),
    "trust_frames": lambda: shield(3, 2, 29, 30) + [(rect(9, 8, 23, 21), WHITE), (rect(10.5, 11, 15, 19.5), GREEN),
                                                  (rect(16.5, 11, 21.5, 19.5), GREEN)],
    "trust_images": lambda: shield(3, 2, 29, 30) + [(rect(9, 8, 23, 21), WHITE),
                                                  (poly([(10, 20), (14, 13), (17, 17), (19, 15), (22, 20)]), GREEN),
                                                  (stock.disc(19.5, 11, 1.6), GOLD)],
    "trust_objects": lambda: shield(3, 2, 29, 30) + [(poly([(16, 7), (23, 10.5), (16, 14), (9, 10.5)]), WHITE),
                                                   (poly([(9, 11.5), (15.3, 14.8), (15.3, 22), (9, 18.5)]), (200, 230, 200)),
                                                   (poly([(16.7, 14.8), (23, 11.5), (23, 18.5), (16.7, 22)]), WHITE)],
    "trust_scripts": lambda: shield(3, 2, 29, 30) + [(line([(13, 9), (9.5, 14.5), (13, 20)], 2.2), WHITE),
                                                   (line([(19, 9), (22.5, 14.5), (19, 20)], 2.2), WHITE)],
    "trust_video": lambda: shield(3, 2, 29, 30) + [(poly([(12, 8), (22, 14.5), (12, 21)]), WHITE)],
    "unsubscribe_delete": lambda: letter(2, 4, 24, 19) + badge("minus"),
    "view_email": lambda: [(rect(2, 3, 30, 29), DARK_BLUE), (rect(3.5, 7, 28.5, 27.5), WHITE)] + letter(8, 11, 24, 24),
    "address_book": lambda: book(5, 2, 27, 30),
    "add_contact": lambda: person(12, 14, 1.0) + badge("plus"),
    "delete_contact": lambda: person(12, 14, 1.0) + badge("cross"),
    "compose_to_contact": lambda: person(11, 14, 1.0) + pencil(17, 29, 30, 15),
    "add_sender": lambda: letter(2, 4, 24, 19) + person(13, 19, 0.55) + badge("plus"),
    "find_sender": lambda: book(2, 2, 22, 28) + magnifier(21, 20, 6.5),
    "contacts_password": lambda: book(2, 2, 23, 28) + badge("lock"),
    "export_contacts": lambda: book(2, 2, 23, 28) + badge("out"),
    "import_contacts": lambda: book(2, 2, 23, 28) + badge("down"),
    "refresh_all": lambda: folder(1, 1, 22, 18) + folder(6, 9, 27, 26) + badge("refresh"),
    "default_client": lambda: letter(2, 5, 26, 22) + badge("star"),
    "search_all": lambda: page(12, 1, 28, 18, False, GREY) + page(3, 4, 20, 27) + magnifier(18, 18, 7.5),
    "search_all_next": lambda: page(13, 1, 29, 16, False, GREY) + magnifier(12, 11, 8) +
    straight_arrow(16, 27.5, 31, 27.5, GREEN, 3.0, 5.0),
    "search_all_previous": lambda: page(13, 1, 29, 16, False, GREY) + magnifier(15, 11, 8) +
    straight_arrow(16, 27.5, 1, 27.5, BLUE, 3.0, 5.0),
    "snooze": lambda: clock(14, 14, 12) + [(line([(20, 22), (29, 22), (20, 30), (29, 30)], 2.0), PURPLE)],
    "trash_day": lambda: trash(3, 3, 21, 28) + badge("check"),
    "undo_deletion": lambda: trash(3, 6, 21, 30) + curved_arrow(21, 12, 7, 0, 170, BLUE, 2.6, 4.6),
    # The navigation tree's folder branches, by kind.
    "tree_outbox": lambda: tray(2, 4, 30, 28) + straight_arrow(16, 30, 16, 17, GREEN, 2.8, 4.6),
    "tree_trash": lambda: trash(7, 4, 25, 29),
    "tree_sent": lambda: letter(2, 5, 26, 22) + badge("check"),
    "tree_spam": lambda: letter(2, 5, 26, 22) + badge("cross"),
    "tree_quarantine": lambda: folder(1, 4, 27, 25) + badge("lock"),
    "tree_folder": lambda: folder(1, 4, 31, 28),
    # The template help's: a function ("fx" on a violet tile) and a
    # variable (an x between square brackets on a teal tile).
    "function": lambda: [(rect(2, 2, 30, 30), PURPLE), (rect(3.6, 3.6, 28.4, 28.4), (244, 238, 252)),
                         (line([(20.5, 7.6), (18.8, 6.6), (16.6, 7), (15.2, 9), (14.2, 14), (12.4, 23.5),
                                (11.2, 25.6), (8.6, 25.8)], 2.6), (86, 40, 136)),
                         (line([(10.4, 13.2), (19.2, 13.2)], 2.2), (86, 40, 136)),
                         (line([(18.4, 16.8), (25.6, 25.4)], 2.3), (86, 40, 136)),
                         (line([(25.6, 16.8), (18.4, 25.4)], 2.3), (86, 40, 136))],
    "variable": lambda: [(rect(2, 2, 30, 30), (0, 120, 120)), (rect(3.6, 3.6, 28.4, 28.4), (230, 246, 244)),
                         (line([(11.4, 7.4), (7.4, 7.4), (7.4, 24.6), (11.4, 24.6)], 2.4), (0, 96, 96)),
                         (line([(20.6, 7.4), (24.6, 7.4), (24.6, 24.6), (20.6, 24.6)], 2.4), (0, 96, 96)),
                         (line([(12.4, 11.4), (19.6, 20.6)], 2.5), (0, 96, 96)),
                         (line([(19.6, 11.4), (12.4, 20.6)], 2.5), (0, 96, 96))],
    "help": lambda: [(stock.disc(16, 16, 14.5), BLUE),
                     (line([(11.5, 12), (12.5, 9), (16, 7.5), (19.5, 9), (20.5, 12), (19.5, 15), (16, 17), (16, 20.5)],
                           3.2), WHITE),
                     (stock.disc(16, 25, 2.1), WHITE)],
}

# The client images the folder view's bars show (see client_bars.cpp) and
# the message tools' own (3005 redirect, 3006 resend, 3008 recompose, 3009
# save, 3010 search, 3023 encryption).
CLIENT_IMAGE_PICTURES = {
    3001: "reply", 3002: "reply_all", 3003: "forward", 3004: "delete", 3005: "redirect", 3006: "resend",
    3008: "recompose", 3009: "save", 3010: "search", 3011: "search_next", 3012: "send", 3013: "send_all",
    3014: "compose", 3015: "receive", 3017: "trust_sender", 3018: "inbox", 3019: "create_mailbox",
    3020: "contacts", 3021: "settings", 3022: "mass_mail",
    # The encryption icon of Encrypt/Decrypt's dialog, progress and report.
    3023: "encrypt",
}

# The main toolbar's pictures: resource TOOLBAR_PICTURE_FIRST + index, in
# this order (client_menus.cpp names each button's by that number), the
# Help button's, then the Starred Only button's while the folder shows the
# starred messages only.
TOOLBAR_PICTURE_FIRST = 3600
TOOLBAR_PICTURES = [
    "open_email", "explore_data", "save_settings", "export_settings", "import_settings", "import_messages",
    "receive_log", "send_log", "compose", "compose_template", "receive_all", "send_all", "starred", "add_curse",
    "add_clause", "add_trusted_address", "add_trusted_domain", "create_mailbox", "mailbox_properties_list",
    "create_folder", "delete_mailbox", "lock_mailbox", "mailbox_up", "mailbox_down", "mailbox_properties", "receive",
    "send", "templates", "create_subfolder", "delete_folder", "empty_folder", "encrypt_folder", "containing_folder",
    "folder_properties", "refresh_folder", "search_folder", "search_next", "search_previous", "ban_sender", "colour",
    "copy", "delete", "edit", "related", "forward", "recompose", "resend", "redirect", "reply", "reply_all",
    "report_phishing", "save_to_file", "shred", "spam_check", "speak", "trust_all", "trust_audio", "trust_frames",
    "trust_images", "trust_objects", "trust_scripts", "trust_video", "trust_sender", "unsubscribe_delete",
    "view_email", "address_book", "add_contact", "delete_contact", "compose_to_contact", "add_sender", "find_sender",
    "contacts_password", "export_contacts", "import_contacts", "mass_mail", "refresh_all", "default_client",
    "search_all", "search_all_next", "search_all_previous", "snooze", "trash_day", "undo_deletion", "help",
    "starred_on",
]

# The navigation tree's folder pictures: resource TREE_PICTURE_FIRST +
# index, in this order (Outbox, Trash, Sent, Spam, Quarantine, then the
# one every user folder and subfolder shares); a mailbox's own branch shows
# client image 3018.
TREE_PICTURE_FIRST = 3700
TREE_PICTURES = ["tree_outbox", "tree_trash", "tree_sent", "tree_spam", "tree_quarantine", "tree_folder"]

# The template help's pictures: resource TEMPLATE_PICTURE_FIRST + index, in
# this order: the function icon (the function choice and "Insert function"),
# the variable icon (the variable choice and "Insert variable").
TEMPLATE_PICTURE_FIRST = 3710
TEMPLATE_PICTURES = ["function", "variable"]


def picture(name, side=48):
    return paint(side, PICTURES[name]())


# --- The layout preview's pictures (3090-3099) ---
#
# Drawn at their own size (256 x 128, 128 x 256 or 256 x 256) on a canvas
# of axis-aligned rectangles, each pixel taking its share of a rectangle's
# area, so that edges stay soft when the preview shrinks them to a few
# dozen pixels. Opaque: the preview draws them as 24-bit bitmaps.

FRAME = (150, 156, 166)
HEADER_TOP = (236, 238, 242)
HEADER_BOTTOM = (212, 216, 224)
STRIPE = (243, 246, 251)
GRID = (226, 229, 234)
TEXT = (88, 92, 100)
TEXT_LIGHT = (150, 154, 162)
SELECTED = (51, 122, 214)
UNREAD = (22, 62, 128)
HEADERS_BACK = (238, 241, 246)
TAB_BACK = (214, 219, 228)

# Widths (shares of the room a text takes) repeated down the rows, so that
# the rows look written without any two looking alike.
TEXT_WIDTHS = [0.82, 0.55, 0.7, 0.92, 0.47, 0.66, 0.78, 0.6, 0.88, 0.5, 0.73, 0.64]


class Canvas:
    def __init__(self, width, height, colour=WHITE):
        self.width, self.height = width, height
        self.pixels = [[list(colour) for _ in range(width)] for _ in range(height)]

    def fill(self, l, t, r, b, colour):
        """The rectangle from (l, t) to (r, b) in pixel units (not
        inclusive), blended into the pixels it partly covers."""
        l, t = max(0.0, l), max(0.0, t)
        r, b = min(float(self.width), r), min(float(self.height), b)
        if r <= l or b <= t:
            return
        for y in range(int(t), min(self.height, int(math.ceil(b)))):
            cy = min(b, y + 1) - max(t, y)
            row = self.pixels[y]
            for x in range(int(l), min(self.width, int(math.ceil(r)))):
                c = cy * (min(r, x + 1) - max(l, x))
                p = row[x]
                for i in range(3):
                    p[i] = p[i] * (1 - c) + colour[i] * c

    def frame(self, l, t, r, b, colour, width=1.0):
        self.fill(l, t, r, t + width, colour)
        self.fill(l, b - width, r, b, colour)
        self.fill(l, t, l + width, b, colour)
        self.fill(r - width, t, r, b, colour)

    def gradient(self, l, t, r, b, top, bottom):
        steps = max(1, int(b - t))
        for i in range(steps):
            k = i / max(1, steps - 1)
            self.fill(l, t + i, r, min(b, t + i + 1), tuple(top[j] + (bottom[j] - top[j]) * k for j in range(3)))

    def rows(self):
        return [[tuple(int(round(v)) for v in p) for p in row] for row in self.pixels]


def text_bar(c, l, t, room, share, height, colour):
    """A text as a rounded-off bar taking `share` of `room` pixels."""
    c.fill(l, t, l + max(height, room * share), t + height, colour)


def small_letter(c, l, t, w, h, body=BLUE):
    c.fill(l, t, l + w, t + h, body)
    c.fill(l + 1.5, t + 1.5, l + w - 1.5, t + h - 1.5, PAPER)
    c.fill(l + 1.5, t + 1.5, l + w - 1.5, t + h * 0.45, LINE)


def table_viewer(width, height):
    """The table viewer: a header with its column titles, then striped rows
    with an icon, a sender, a subject and a date column; the second row
    selected, the first unread."""
    c = Canvas(width, height)
    header = 24
    row_height = 22
    c.gradient(0, 0, width, header, HEADER_TOP, HEADER_BOTTOM)
    c.fill(0, header - 1, width, header, FRAME)
    icon = 26
    columns = [icon, icon + (width - icon) * 0.34, icon + (width - icon) * 0.78, width]
    for x in columns[:-1]:
        c.fill(x - 1, 3, x, header - 3, FRAME)
    for i in range(3):
        room = columns[i + 1] - columns[i] - 12
        text_bar(c, columns[i] + 6, 9, room, 0.55, 6, TEXT)
    y, n = header, 0
    while y < height:
        selected, unread = n == 1, n == 0
        back = SELECTED if selected else (STRIPE if n % 2 else WHITE)
        c.fill(0, y, width, y + row_height, back)
        c.fill(0, y + row_height - 1, width, y + row_height, GRID if not selected else SELECTED)
        small_letter(c, 7, y + 6, 13, 10, WHITE if selected else (GOLD if unread else BLUE))
        ink = WHITE if selected else (UNREAD if unread else TEXT)
        bar = 7 if unread else 6
        for i in range(3):
            room = columns[i + 1] - columns[i] - 12
            share = TEXT_WIDTHS[(n * 3 + i) % len(TEXT_WIDTHS)] * (0.6 if i == 2 else 1.0)
            text_bar(c, columns[i] + 6, y + (row_height - bar) / 2, room, share, bar, ink)
        y += row_height
        n += 1
    c.frame(0, 0, width, height, FRAME)
    return c.rows()


def list_viewer(width, height):
    """The two-line list viewer: each message a sender with its date on the
    first line and the subject below, an icon to the left; the second
    entry selected, the first unread."""
    c = Canvas(width, height)
    entry = 40
    y, n = 0, 0
    while y < height:
        selected, unread = n == 1, n == 0
        if selected:
            c.fill(0, y, width, y + entry, SELECTED)
        small_letter(c, 8, y + 8, 16, 12, WHITE if selected else (GOLD if unread else BLUE))
        left = 32
        room = width - left - 10
        ink = WHITE if selected else (UNREAD if unread else TEXT)
        light = (220, 232, 250) if selected else TEXT_LIGHT
        date = min(44, room * 0.28)
        text_bar(c, left, y + 9, room - date - 8, TEXT_WIDTHS[n % len(TEXT_WIDTHS)], 8 if unread else 7, ink)
        c.fill(width - 10 - date, y + 10, width - 10, y + 16, light)
        text_bar(c, left, y + 24, room, TEXT_WIDTHS[(n + 5) % len(TEXT_WIDTHS)], 6, light)
        c.fill(6, y + entry - 1, width - 6, y + entry, GRID)
        y += entry
        n += 1
    c.frame(0, 0, width, height, FRAME)
    return c.rows()


def email_viewer(width, height, headers):
    """A message as the email viewer shows it: with headers, the lines
    "From:", "To:" and "Subject:" above the tabs; then the tabs and the
    body's lines of text, a paragraph break after every few lines."""
    c = Canvas(width, height)
    y = 0
    if headers:
        block = 58
        c.fill(0, 0, width, block, HEADERS_BACK)
        label = 44
        for i, share in enumerate((0.62, 0.5, 0.8)):
            top = 7 + i * 17
            text_bar(c, 8, top + 1, label - 12, 0.9, 6, TEXT_LIGHT)
            text_bar(c, label, top, width - label - 10, share, 8 if i == 2 else 7, UNREAD if i == 2 else TEXT)
        c.fill(0, block - 1, width, block, GRID)
        y = block
    tabs = 20
    c.fill(0, y, width, y + tabs, TAB_BACK)
    x = 6
    for i, w in enumerate((46, 40, 52)):
        if x + w > width - 4:
            break
        if i == 0:
            c.fill(x, y + 4, x + w, y + tabs, WHITE)
            c.frame(x, y + 4, x + w, y + tabs + 1, FRAME)
            c.fill(x + 1, y + tabs - 1, x + w - 1, y + tabs + 1, WHITE)
        text_bar(c, x + 8, y + 10, w - 16, 1.0, 5, TEXT if i == 0 else TEXT_LIGHT)
        x += w + 3
    c.fill(0, y + tabs, width, y + tabs + 1, FRAME)
    c.fill(x if x < width else width, y + tabs, width, y + tabs + 1, FRAME)
    y += tabs + 10
    n = 0
    while y + 7 < height - 6:
        if n % 4 == 3:
            y += 8
            n += 1
            continue
        share = 0.45 if n % 4 == 2 else TEXT_WIDTHS[n % len(TEXT_WIDTHS)]
        text_bar(c, 10, y, width - 20, share, 6, TEXT)
        y += 13
        n += 1
    c.frame(0, 0, width, height, FRAME)
    return c.rows()


# The pictures by number: (width, height, drawing).
LAYOUT_PREVIEW_PICTURES = {
    3090: (256, 128, lambda: table_viewer(256, 128)),
    3091: (128, 256, lambda: table_viewer(128, 256)),
    3092: (256, 256, lambda: table_viewer(256, 256)),
    3093: (256, 128, lambda: list_viewer(256, 128)),
    3094: (128, 256, lambda: list_viewer(128, 256)),
    3095: (256, 256, lambda: list_viewer(256, 256)),
    3096: (256, 128, lambda: email_viewer(256, 128, True)),
    3097: (128, 256, lambda: email_viewer(128, 256, True)),
    3098: (256, 128, lambda: email_viewer(256, 128, False)),
    3099: (128, 256, lambda: email_viewer(128, 256, False)),
}
