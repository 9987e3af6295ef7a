#!/usr/bin/python3
# The HTML cleaning benchmark's corpus and its anchor.
#   generate FOLDER   writes 1,000 generated HTML mails (mail-0000.html ...)
#   clean FOLDER      cleans each with lxml.html.clean's Cleaner and prints
#                     the seconds spent cleaning (reading the files and the
#                     interpreter's start are not counted)
import os
import random
import sys
import time

WORDS = ("the offer meeting invoice please find attached report quarterly numbers click here "
         "unsubscribe newsletter update account review team schedule project deadline thanks "
         "regards price discount free shipping order confirmation delivery").split()


def words(r, n):
    return " ".join(r.choice(WORDS) for _ in range(n))


def mail(r):
    out = ['<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n<!-- generated -->\n<html><head>'
           '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n']
    if r.random() < 0.5:
        out.append('<meta http-equiv="refresh" content="30">')
    out.append('<title>%s</title>\n' % words(r, 4))
    if r.random() < 0.7:
        out.append("<style><!--\nbody{font-family:Arial}\np.x{color:#333;margin:0 0 8px}\n"
                   "td{padding:4px}\n--></style>\n")
    if r.random() < 0.3:
        out.append('<link rel="stylesheet" href="http://cdn.example.com/mail.css">')
    if r.random() < 0.3:
        out.append("<script type=\"text/javascript\">var t = %d; if (t < 3) { track('%s'); }</script>\n"
                   % (r.randrange(9), words(r, 1)))
    out.append('</head>\n<body bgcolor="#ffffff" onload="init()">\n')
    for _ in range(r.randrange(8, 40)):
        k = r.random()
        if k < 0.45:
            out.append('<p class="x">%s <a href="http://www.example%d.com/track?u=%d&amp;id=%s" '
                       'onclick="return go(this)">%s</a> %s.</p>\n'
                       % (words(r, r.randrange(10, 60)), r.randrange(50), r.randrange(10**6),
                          words(r, 1), words(r, 3), words(r, r.randrange(5, 30))))
        elif k < 0.65:
            rows = "".join('<tr><td width="50%%" style="border:1px solid #ccc">%s</td>'
                           '<td align="right"><img src="http://img.example.com/%d.png" width="20" height="20" '
                           'alt="%s" onerror="this.src=\'x.png\'"></td></tr>\n'
                           % (words(r, 8), r.randrange(999), words(r, 1)) for _ in range(r.randrange(2, 8)))
            out.append('<table border="0" cellpadding="2" background="bg.gif">\n%s</table>\n' % rows)
        elif k < 0.75:
            out.append("<!-- section %d -->\n<div style=\"font-size:12px\" onmouseover=\"hi()\"><b>%s</b>"
                       "<br><i>%s</i></div>\n" % (r.randrange(99), words(r, 5), words(r, 20)))
        elif k < 0.8:
            out.append('<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" width="1" height="1">'
                       '<param name="movie" value="x.swf"><embed src="x.swf"></object>\n')
        elif k < 0.85:
            out.append('<iframe src="http://ads.example.net/%d" width="1" height="1"></iframe>\n' % r.randrange(99))
        elif k < 0.9:
            out.append("<script>document.write('<img src=\"http://t.example.org/p.gif?%d\">');</script>\n"
                       % r.randrange(10**5))
        else:
            out.append("<ul>%s</ul>\n" % "".join("<li>%s</li>" % words(r, 6) for _ in range(r.randrange(2, 9))))
    out.append('<p style="font-size:10px"><a href="http://www.example.com/unsubscribe" target="_self">'
               'unsubscribe</a></p>\n</body></html>\n')
    return "".join(out)


def generate(folder):
    r = random.Random(20261214)
    for i in range(1000):
        with open(os.path.join(folder, "mail-%04d.html" % i), "w", encoding="utf-8") as f:
            f.write(mail(r))


def clean(folder):
    try:
        from lxml.html.clean import Cleaner
    except ImportError:
        from lxml_html_clean import Cleaner
    cleaner = Cleaner(scripts=True, javascript=True, comments=True, style=True, links=True, meta=True,
                      page_structure=False, embedded=True, frames=False, forms=False, annoying_tags=False,
                      remove_unknown_tags=False, safe_attrs_only=False)
    docs = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".html"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                docs.append(f.read())
    start = time.perf_counter()
    for d in docs:
        cleaner.clean_html(d)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    {"generate": generate, "clean": clean}[sys.argv[1]](sys.argv[2])
