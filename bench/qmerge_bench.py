#!/usr/bin/python3
# The Q-Merge benchmark's anchor: jinja2 renders qmerge_bench.j2, the same
# template as qmerge_bench.qm written in jinja's syntax, with filters that
# do what the conversion built-ins do for the benchmark's (ASCII) values.
#   render RECORDS N   renders N merges, recipient i taking record i % count,
#                      and prints the seconds spent rendering (the
#                      template's compilation, reading the records and the
#                      interpreter's start are not counted)
#   sample RECORDS OUT writes the merges of the first three records to
#                      OUT0, OUT1, OUT2, so that the benchmark can check that
#                      both sides write the same text
import base64
import html
import os
import sys
import time
import urllib.parse

import jinja2

URL_ESCAPED = set('/%?&"#<>()[];:@=+\\|~^\'*!')


def to_html(s):
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    return s.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "<br>\r\n")


def title_case(s):
    return s.title()


def to_url(s):
    return "".join(c if 33 <= ord(c) < 128 and c not in URL_ESCAPED else "%%%02X" % ord(c) for c in s)


FILTERS = {
    "to_html": to_html,
    "title_case": title_case,
    "lower_case": lambda s: s.lower(),
    "upper_case": lambda s: s.upper(),
    "to_base64": lambda s: base64.b64encode(s.encode("latin-1")).decode("ascii"),
    "to_hex": lambda s: s.encode("latin-1").hex().upper(),
    "to_url": to_url,
    "from_url": lambda s: urllib.parse.unquote_plus(s, encoding="latin-1"),
    "from_base64": lambda s: base64.b64decode(s).decode("latin-1"),
    "from_html": html.unescape,
    "from_hex": lambda s: bytes.fromhex(s).decode("latin-1"),
}

NUMBERS = ("Points", "Discount")


def template():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "qmerge_bench.j2"), encoding="latin-1") as f:
        text = f.read()
    env = jinja2.Environment(autoescape=False, keep_trailing_newline=True)
    env.filters.update(FILTERS)
    return env.from_string(text)


def records(path):
    out = []
    with open(path, encoding="latin-1", newline="") as f:
        lines = f.read().split("\n")
    names = lines[0].split("\t")
    for line in lines[1:]:
        if not line:
            continue
        r = dict(zip(names, line.split("\t")))
        for n in NUMBERS:
            r[n] = int(r[n])
        out.append(r)
    return out


def render(path, n):
    t = template()
    rs = records(path)
    count = len(rs)
    start = time.perf_counter()
    for i in range(n):
        t.render(rs[i % count])
    print("%.6f" % (time.perf_counter() - start))


def sample(path, out):
    t = template()
    rs = records(path)
    for i in range(3):
        with open(out + str(i), "w", encoding="latin-1", newline="") as f:
            f.write(t.render(rs[i]))


if __name__ == "__main__":
    if sys.argv[1] == "render":
        render(sys.argv[2], int(sys.argv[3]))
    else:
        sample(sys.argv[2], sys.argv[3])
