#!/usr/bin/env python3
"""Writes the skins the program installs into its shared folder
(data/korvex/*.skin) from the built-in skin (data/skins/builtin.skin):
the default skin is the built-in look itself; the others are colour
schemes of our own, made by recolouring every element and putting in a
few elements and style values outright. The output is committed; run
this again after changing the built-in skin or a scheme.

    python3 scripts/make_skins.py
"""

import colorsys
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILTIN = os.path.join(ROOT, "data", "skins", "builtin.skin")
OUT = os.path.join(ROOT, "data", "korvex")

TRIPLE = re.compile(r"(\d+),(\d+),(\d+)")


def read_sections(path):
    sections = []
    current = None
    with open(path, encoding="ascii") as f:
        for line in f.read().splitlines():
            line = line.strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = (line[1:-1], [])
                sections.append(current)
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current[1].append([key, value])
    return sections


def recolour(value, fn):
    return TRIPLE.sub(lambda m: "%d,%d,%d" % fn(*(int(g) for g in m.groups())), value)


def clamp(x):
    return max(0, min(255, int(round(x))))


def tint(hue, saturation_add, lightness_scale):
    """Turns every colour towards hue, keeping its lightness (scaled)."""

    def fn(r, g, b):
        h, l, s = colorsys.rgb_to_hls(r / 255.0, g / 255.0, b / 255.0)
        s = min(1.0, s + saturation_add * (1.0 - abs(2 * l - 1)))
        l = min(1.0, l * lightness_scale)
        r2, g2, b2 = colorsys.hls_to_rgb(hue, l, s)
        return clamp(r2 * 255), clamp(g2 * 255), clamp(b2 * 255)

    return fn


def flat(value):
    """A surface reduced to its first colour: no gradient, no texture."""
    return TRIPLE.search(value).group(0)


def classic(r, g, b):
    """Light colours towards the classic grey face, dark ones kept."""
    if r + g + b <= 3 * 128:
        return r, g, b
    return clamp(r * 0.4 + 212 * 0.6), clamp(g * 0.4 + 208 * 0.6), clamp(b * 0.4 + 200 * 0.6)


# Each scheme: how every element is recoloured, then elements and style
# values put in as they are.
SCHEMES = {
    "Revurodeved": {"fn": None, "colors": {}, "korvex": {}},
    "Air": {
        "fn": tint(0.57, 0.10, 1.02),
        "colors": {
            "WindowBackground": "246,249,252",
            "WindowCaptionBackgroundActive": "196,222,244;ctype=2;color2='226,240,252'",
            "WindowCaptionBackgroundInactive": "222,230,238;ctype=2;color2='238,243,248'",
            "WindowCaptionTextActive": "20,40,60",
            "WindowBorderActive": "170,205,235",
            "HighlightBackground": "204,232,255",
            "ButtonBackground": "240,246,252;ctype=5;color2='250,252,255';color3='226,236,246'",
            "MenuBarBackground": "246,249,252",
            "ToolbarBackground": "240,246,252;ctype=2;color2='228,238,248'",
            "ListboxCaptionBackground": "86,150,206;ctype=2;color2='120,178,226'",
            "TreeCaptionBackground": "86,150,206;ctype=2;color2='120,178,226'",
            "EditboxCaptionBG": "86,150,206;ctype=2;color2='120,178,226'",
            "ExitBackground": "232,17,35",
        },
        "korvex": {"CaptionFontBold": "0", "BlackWindowEdge": "0", "BlackControlEdge": "0"},
    },
    "Experience": {
        "fn": tint(0.12, 0.05, 1.0),
        "colors": {
            "WindowBackground": "236,233,216",
            "ControlBackgroundDisabled": "226,223,206",
            "WindowCaptionBackgroundActive": "0,84,227;ctype=2;color2='61,149,255'",
            "WindowCaptionBackgroundInactive": "122,150,223;ctype=2;color2='157,185,235'",
            "WindowCaptionTextActive": "255,255,255",
            "WindowCaptionTextInactive": "216,228,248",
            "WindowBorderActive": "0,85,234",
            "WindowBorderInactive": "122,150,223",
            "HighlightBackground": "49,106,197",
            "HighlightText": "255,255,255",
            "MenuBackground": "255,255,255",
            "MenuBarBackground": "236,233,216",
            "ButtonBackground": "236,235,230;ctype=5;color2='255,255,255';color3='214,208,197'",
            "ToolbarBackground": "239,237,222;ctype=2;color2='226,222,205'",
            "ListboxBackground": "255,255,255",
            "TreeBackground": "255,255,255",
            "TableBackground": "255,255,255",
            "EditboxBackground": "255,255,255",
            "ListboxCaptionBackground": "0,84,227;ctype=2;color2='61,149,255'",
            "TreeCaptionBackground": "0,84,227;ctype=2;color2='61,149,255'",
            "EditboxCaptionBG": "0,84,227;ctype=2;color2='61,149,255'",
            "CaptionButtonBackground": "0,84,227;ctype=2;color2='61,149,255'",
            "ExitBackground": "226,88,52;ctype=2;color2='196,56,24'",
        },
        "korvex": {"CaptionFontBold": "1"},
    },
    "Old School": {
        "fn": classic,
        "flat": True,
        "colors": {
            "WindowBackground": "212,208,200",
            "ControlBackgroundDisabled": "212,208,200",
            "ControlTextDisabled": "128,128,128",
            "WindowCaptionBackgroundActive": "10,36,106;ctype=2;color2='166,202,240'",
            "WindowCaptionBackgroundInactive": "128,128,128;ctype=2;color2='192,192,192'",
            "WindowCaptionTextActive": "255,255,255",
            "WindowCaptionTextInactive": "212,208,200",
            "WindowBorderActive": "212,208,200",
            "WindowBorderInactive": "212,208,200",
            "HighlightBackground": "10,36,106",
            "HighlightText": "255,255,255",
            "Highlight2Background": "10,36,106",
            "Highlight2Text": "255,255,255",
            "ButtonBackground": "212,208,200",
            "MenuBackground": "212,208,200",
            "MenuBarBackground": "212,208,200",
            "ToolbarBackground": "212,208,200",
            "ListboxBackground": "255,255,255",
            "TreeBackground": "255,255,255",
            "TableBackground": "255,255,255",
            "EditboxBackground": "255,255,255",
            "ListboxCaptionBackground": "10,36,106",
            "TreeCaptionBackground": "10,36,106",
            "EditboxCaptionBG": "10,36,106",
            "CaptionButtonBackground": "212,208,200",
            "CaptionButtonText": "0,0,0",
            "ExitBackground": "212,208,200",
            "ExitForeground": "0,0,0",
            "DrawerBarBG": "212,208,200",
        },
        "korvex": {"BlackWindowEdge": "0", "BlackControlEdge": "0", "AlternatingRows": "0", "MenuBorderType": "0"},
    },
}


def write_skin(name, scheme, sections):
    lines = []
    for section, entries in sections:
        lines.append("[%s]" % section)
        for key, value in entries:
            if section == "Meta" and key == "Version":
                value = "1"
            elif section == "Colors":
                if key in scheme["colors"]:
                    value = scheme["colors"][key]
                else:
                    if scheme.get("flat"):
                        value = flat(value)
                    if scheme["fn"]:
                        value = recolour(value, scheme["fn"])
            elif section == "Korvex" and key in scheme["korvex"]:
                value = scheme["korvex"][key]
            lines.append("%s=%s" % (key, value))
        lines.append("")
    path = os.path.join(OUT, name + ".skin")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    sections = read_sections(BUILTIN)
    for name, scheme in SCHEMES.items():
        write_skin(name, scheme, sections)


if __name__ == "__main__":
    main()
