#!/usr/bin/env python3
"""Makes the HTML mail corpus: messages written by python's email package
whose HTML parts hold every construct the converters meet in real mail
(tables, lists, pre, character references, comments, scripts and styles,
links, quotations, broken markup) in several charsets and transfer
encodings. Each message is kept as corpus/mail_NNN.eml, and its HTML part,
transfer-decoded but still in its charset, as corpus/mail_NNN.html; the
charset of each part is listed in corpus/manifest.txt ("file charset", an
empty charset for a part that declares none). Run from this folder; the
tests only read the files it leaves.

Words that begin with "zz" show in only one of a browser's text and this
converter's: script code (shown here only) and image alt texts (shown by
text browsers only); the tests leave them out of the word comparison."""
import email.policy
import os
import random
from email.message import EmailMessage

rng = random.Random(20261214)

ASCII_WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
               "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
               "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu",
               "invoice", "meeting", "offer", "price", "order", "2026", "42", "x86"]
EXTRA = {
    "utf-8": ["caf\u00e9", "na\u00efve", "\u00fcber", "\u4e2d\u6587", "\u0416\u0443\u043a", "\u65e5\u672c"],
    "iso-8859-1": ["caf\u00e9", "na\u00efve", "\u00fcber", "se\u00f1or", "Stra\u00dfe"],
    "windows-1252": ["caf\u00e9", "\u00fcber", "\u0153uvre", "\u017eluty", "se\u00f1or"],
    "iso-8859-2": ["\u017elu\u0165ou\u010dk\u00fd", "k\u016f\u0148", "\u0142\u00f3d\u017a"],
    "koi8-r": ["\u0416\u0443\u043a", "\u043f\u0440\u0438\u0432\u0435\u0442", "\u043c\u0438\u0440"],
    "shift_jis": ["\u65e5\u672c", "\u6771\u4eac", "\u3053\u3093\u306b\u3061\u306f"],
    "gb2312": ["\u4e2d\u6587", "\u5317\u4eac", "\u4f60\u597d"],
    "big5": ["\u4e2d\u6587", "\u81fa\u7063", "\u4f60\u597d"],
    "utf-16": ["caf\u00e9", "\u4e2d\u6587", "\u0416\u0443\u043a"],
}
CHARSETS = list(EXTRA)


def words(charset, n):
    pool = ASCII_WORDS + EXTRA[charset]
    return " ".join(rng.choice(pool) for _ in range(n))


def references():
    return rng.choice(["&amp;", "&lt;tag&gt;", "&eacute;t&eacute;", "&nbsp;", "&copy; 2026", "&euro;5",
                       "&#233;", "&#xE9;", "&#128512;", "&foo; bar", "&amp", "&quot;q&quot;"])


def paragraph(cs):
    inline = rng.choice(["<b>%s</b>", "<i>%s</i>", "<span style=\"color:red\">%s</span>",
                         "<font face=Arial size=2>%s</font>", "<u>%s</u>", "<em>%s</em>"])
    return "<p>%s %s %s %s</p>\n" % (words(cs, 4), inline % words(cs, 2), references(), words(cs, 3))


def table(cs, depth=0):
    rows = []
    for _ in range(rng.randint(1, 4)):
        cells = []
        for _ in range(rng.randint(1, 4)):
            cell = "<td align=left>%s</td>" % words(cs, 2)
            if depth < 1 and rng.random() < 0.1:
                cell = "<td>" + table(cs, depth + 1) + "</td>"
            cells.append(cell)
        rows.append("<tr>" + "".join(cells) + "</tr>")
    head = "<tr><th>%s</th>\n<th>%s</th></tr>" % (words(cs, 1), words(cs, 1)) if rng.random() < 0.5 else ""
    return "<table border=\"1\" cellpadding=3>%s%s</table>\n" % (head, "\n".join(rows))


def lists(cs, depth=0):
    kind = rng.choice(["ul", "ol"])
    items = []
    for _ in range(rng.randint(1, 4)):
        item = "<li>" + words(cs, 3)
        if depth < 1 and rng.random() < 0.3:
            item += lists(cs, depth + 1)
        if rng.random() < 0.7:
            item += "</li>"
        items.append(item)
    return "<%s>%s</%s>\n" % (kind, "\n".join(items), kind)


def definitions(cs):
    return "<dl><dt>%s<dd>%s<dt>%s<dd>%s</dl>\n" % (words(cs, 1), words(cs, 3), words(cs, 1), words(cs, 2))


def pre(cs):
    return "<pre>%s\n  %s\n\t%s</pre>\n" % (words(cs, 3), words(cs, 2), words(cs, 2))


def comment(cs):
    return rng.choice(["<!-- %s -->" % "not shown", "<!-- a > b -- still hidden -->",
                       "<!--[if mso]><table><tr><td>hidden mso</td></tr></table><![endif]-->",
                       "<!---->"]) + "\n"


def script(cs):
    return rng.choice(["<script type=\"text/javascript\">zzVar zzCount = zzOne; zzRun(zzCount);</script>",
                       "<SCRIPT>zzAlert('zzHi')</SCRIPT>"]) + "\n"


def style(cs):
    return rng.choice(["<style>p { margin: 0 } .notshown { color: red }</style>",
                       "<STYLE type=text/css>td { hiddenstyle: 1 }</Style>"]) + "\n"


def link(cs):
    text = words(cs, 2)
    return rng.choice(["<a href=\"http://example.org/%s\">%s</a>" % (rng.randrange(100), text),
                       "<a href=http://example.net/x?a=1&amp;b=2>%s</a>" % text,
                       "<a href=\"mailto:user@example.org\">user@example.org</a>",
                       "<a name=\"top\">%s</a>" % text,
                       "<A HREF='https://example.com/'>%s</A>" % text]) + "\n"


def image(cs):
    return "<img src=\"cid:image001.png@01D9\" alt=\"zz%s\" width=10 height=10/>\n" % rng.choice(ASCII_WORDS)


def quote(cs):
    return "<blockquote type=cite>%s<br>%s<blockquote>%s</blockquote></blockquote>\n" % (
        words(cs, 3), words(cs, 2), words(cs, 2))


def broken(cs):
    return rng.choice([
        "<b>%s <i>%s</b></i>\n" % (words(cs, 2), words(cs, 2)),
        "<p>%s<p>%s\n" % (words(cs, 2), words(cs, 2)),
        "<DIV>%s</div><BR>%s<br/>\n%s\n" % (words(cs, 2), words(cs, 1), words(cs, 1)),
        "</a>%s</td></tr>\n" % words(cs, 2),
        "<span class=\"a\"title=\"b\">%s</span>\n" % words(cs, 2),
        "<p align=center id=x>%s</p  >\n" % words(cs, 2),
        "<font size=+1 color=#ff0000>%s</FONT>\n" % words(cs, 2),
    ])


BLOCKS = [paragraph, table, lists, definitions, pre, comment, script, style, link, image, quote, broken]


def document(cs, declare):
    head = "<title>%s</title>" % "Heading shown nowhere"
    if declare:
        head = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%s\">" % cs + head
    head += "<style>body { font: 10pt Arial }</style>"
    body = "".join(rng.choice(BLOCKS)(cs) for _ in range(rng.randint(4, 14)))
    body = "".join(f(cs) for f in BLOCKS) + body
    doc = "<!DOCTYPE html>\n<html><head>%s</head>\n<body bgcolor=\"#ffffff\">\n%s</body></html>\n" % (head, body)
    return doc


def message(i):
    cs = CHARSETS[i % len(CHARSETS)]
    declare = cs != "utf-16" and rng.random() < 0.6
    html = document(cs, declare)
    msg = EmailMessage(policy=email.policy.SMTP)
    msg["From"] = "Sender <sender@example.org>"
    msg["To"] = "reader@example.net"
    msg["Subject"] = "Corpus message %d" % i
    cte = rng.choice(["quoted-printable", "base64", "8bit"]) if cs != "utf-16" else "base64"
    payload = html.encode(cs)
    kind = i % 3
    if kind == 0:
        msg.set_content(payload, maintype="text", subtype="html", cte=cte, params={"charset": cs})
        part = msg
    else:
        msg.set_content("Plain alternative of message %d." % i)
        msg.add_alternative(payload, maintype="text", subtype="html", cte=cte, params={"charset": cs})
        if kind == 2:
            html_part = msg.get_payload()[1]
            html_part.add_related(b"\x89PNG\r\n\x1a\nnot really", maintype="image", subtype="png",
                                  cid="<image001.png@01D9>")
        part = next(p for p in msg.walk() if p.get_content_type() == "text/html")
    return msg, part, cs


def main():
    os.makedirs("corpus", exist_ok=True)
    manifest = []
    for i in range(36):
        msg, part, cs = message(i)
        name = "mail_%03d" % i
        with open(os.path.join("corpus", name + ".eml"), "wb") as f:
            f.write(msg.as_bytes())
        with open(os.path.join("corpus", name + ".html"), "wb") as f:
            f.write(part.get_payload(decode=True))
        manifest.append("%s.html %s" % (name, part.get_content_charset() or ""))
    with open(os.path.join("corpus", "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


main()
