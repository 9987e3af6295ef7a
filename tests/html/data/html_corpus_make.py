#!/usr/bin/env python3
"""Makes the HTML mail corpus: messages written by python's email package
that hold every construct the HTML readers meet in received mail (markup
well and badly formed, character references, style sheets and inline
styles, scripts and event handlers, forms, frames, SVG, HTML5 and Office
markup, deep nesting and long lines, images by Content-ID), in every
transfer encoding and message shape and in a range of charsets, and
messages cut off in the middle of a tag, an attribute, a reference or a
comment.

Each message is kept as corpus/NNN-name.eml, and its HTML body part,
transfer-decoded but still in its charset, as corpus/NNN-name.html; the
charset each part declares is listed in corpus/manifest.txt ("file
charset", no charset for a part that declares none). Run from this folder
with /usr/bin/python3; the tests and the benchmark only read the files it
leaves. The output is the same on every run: random choices come from a
fixed seed, and dates, message ids and MIME boundaries are set here.

Words that begin with "zz" show in only one of a browser's text and this
converter's: script code (shown here only) and image alt texts (shown by
text browsers only); the tests leave them out of the word comparison."""
import base64
import email
import io
import os
import random
from email import policy
from email.charset import Charset, QP, BASE64
from email.generator import BytesGenerator
from email.headerregistry import Address
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

rng = random.Random(20260425)
OUT = "corpus"

# A 1x1 GIF, the smallest inline image there is.
GIF = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")

# --- Pieces of HTML, each one construct ------------------------------------

PIECES = {
    "doctype": '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">\n',
    "doctype5": "<!doctype html>\n",
    "comment": "<!-- a comment with <b>tags</b> and -- dashes -->\n",
    "conditional": "<!--[if mso]><table><tr><td>Outlook only</td></tr></table><![endif]-->\n",
    "unclosed_comment_like": "<p>less than: 3 <4 and a<b, arrow -> and <!-</p>\n",
    "headings": "".join("<h%d>Heading level %d</h%d>\n" % (i, i, i) for i in range(1, 7)),
    "paragraphs": "<p>First paragraph.<p>Second, end tag left out.\n<P ALIGN=center>Upper-case tag</P>\n",
    "inline": "<p><b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> <em>em</em> <strong>strong</strong> "
              "<code>code()</code> <kbd>Ctrl</kbd> <sub>sub</sub><sup>sup</sup> <small>small</small> "
              "<big>big</big> <tt>tt</tt> <mark>mark</mark> <q>quoted</q> <abbr title=\"abbreviation\">abbr</abbr></p>\n",
    "breaks": "line one<br>line two<br/>line three<BR />line four<wbr>joined<br clear=all>\n",
    "rules": "<hr><hr size=3 noshade><hr width=\"50%\" align=\"left\" />\n",
    "lists": "<ul><li>one<li>two<li>three</ul>\n<ol type=\"i\" start=\"3\"><li>roman three</li><li>four</li></ol>\n"
             "<dl><dt>term<dd>definition<dt>other<dd>more</dl>\n"
             "<ul type=square><li>outer<ul><li>inner<ol><li>deepest</ol></ul></ul>\n",
    "table": "<table border=1 cellpadding=\"4\" cellspacing='0' width=\"100%\" bgcolor=\"#EEEEEE\">\n"
             "<caption>Caption</caption><thead><tr><th>Head A<th>Head B</thead>\n"
             "<tbody><tr><td>a1<td align=right>b1<tr><td colspan=2 bgcolor=navy><font color=white>span</font></td></tr>\n"
             "</tbody><tfoot><tr><td>f1</td><td>f2</td></tr></tfoot></table>\n",
    "nested_tables": "<table><tr><td><table><tr><td><table><tr><td>three deep</td></tr></table></td></tr></table>"
                     "</td><td>beside</td></tr></table>\n",
    "layout_table": "<table role=\"presentation\" width=\"600\" align=\"center\" style=\"border-collapse: collapse;\">"
                    "<tr><td style=\"padding: 20px 0 30px 0; font-family: Arial, sans-serif;\" valign=top>"
                    "Newsletter column</td></tr></table>\n",
    "pre": "<pre>  preformatted\n\tkeeps   blanks\n    and &lt;tags&gt;</pre>\n",
    "blockquote": "<blockquote type=\"cite\" cite=\"mid:abc@example.org\">On Monday someone wrote:<br>"
                  "<blockquote>nested quote</blockquote></blockquote>\n",
    "entities_named": "<p>&amp; &lt; &gt; &quot; &apos; &nbsp; &copy; &reg; &trade; &euro; &eacute; &Eacute; "
                      "&szlig; &hellip; &mdash; &ndash; &laquo;&raquo; &hearts; &alpha;&Omega; &frac12;</p>\n",
    "entities_numeric": "<p>&#65;&#x42;&#X43; &#233; &#x20AC; &#128512; &#x1F600; &#0; &#x110000; &#xD800; "
                        "&#150; &#x96; &#65 &#x41 &#;</p>\n",
    "entities_broken": "<p>&amp &nosuch; &AMP; &Amp; a & b &&; &#xZZ; &# ; &copy123 &ltfoo;</p>\n",
    "links": "<p><a href=\"https://www.example.com/path?a=1&amp;b=2#frag\">web</a> "
             "<a href='mailto:someone@example.org?subject=Hi%20there&body=x'>mail</a> "
             "<a href=ftp://files.example.net/pub/>ftp</a> <a href=\"javascript:alert(1)\">js</a> "
             "<a name=\"anchor\">anchor</a> <A HREF=\"#anchor\" target=_blank>up</A> "
             "<a href=\"https://example.com/%E2%82%AC?q=caf%C3%A9\">escaped</a> "
             "<area shape=rect coords=\"1,2,3,4\" href=\"/map\"></p>\n",
    "images": "<p><img src=\"cid:logo@corpus\" alt=\"zzLogo\" width=1 height=1 border=0>"
              "<img src='https://img.example.com/pixel.gif?id=42' width=\"1\" height=\"1\" style=\"display:none\">"
              "<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\" alt=''>"
              "<img alt=\"zzNo zzSource\"><IMG SRC=file:///etc/passwd></p>\n",
    "fonts": "<p><font face=\"Verdana, Arial\" size=\"+1\" color=\"#ff0000\">red</font> "
             "<font color=Navy size=2>navy</font> <font color=\"#0f0\">short hex</font> "
             "<font color=\"rgb(10, 20, 30)\">rgb</font> <font color=orange>orange</font> "
             "<font color=\"#12\">two digits</font> <font color=\"bogus\">bogus</font> "
             "<basefont size=3 color=gray></p>\n",
    "colours_body": "<div style=\"background-color: #FFFFCC; color: rgb(0, 0, 128); border: 1px solid Silver\">"
                    "coloured box</div>\n",
    "inline_styles": "<p style=\"color: red; margin: 0 0 10px 0; font-family: 'Segoe UI', \\\"Helvetica\\\", sans-serif\">styled</p>\n"
                     "<span style='content: \"a;b\"; COLOR : Blue ;; ;margin:0'>odd declarations</span>\n"
                     "<div style=\"\">empty style</div><div style=\"  \">blank style</div>"
                     "<div style=\"background: url('img;x.png') no-repeat; width:50%\">url with ;</div>\n",
    "style_sheet": "<style type=\"text/css\">\n/* sheet comment */\nbody { font: 12px/1.5 Arial, sans-serif; }\n"
                   "p, td , .note{color:#333}\n@import url(\"https://fonts.example.com/a.css\");\n"
                   "@media screen and (max-width: 600px) { .col { width: 100% !important; } table { x: 1 } }\n"
                   "a:hover { text-decoration: underline }\n#id > p.first + p::before { content: '}' }\n"
                   "@font-face { font-family: X; src: url(x.woff) }\n.unfinished { color: red\n</style>\n",
    "style_cdata": "<style><!--\n.hidden { display: none }\n--></style>\n",
    "script": "<script type=\"text/javascript\">\nzzIf (zzA < zzB && zzC > zzD) { zzDocument.zzWrite('<p>zzWritten</p>'); }\n"
              "zzVar zzS = \"</scr\" + \"ipt>\";\n</script>\n<noscript>scripts off</noscript>\n"
              "<SCRIPT src=\"https://evil.example.com/x.js\"></SCRIPT>\n",
    "events": "<div onclick=\"alert(1)\" onMouseOver='x()' ONLOAD=y() onerror=\"z()\">event handlers</div>\n"
              "<body onload=\"init()\"><img src=x onerror=alert(2)>\n",
    "form": "<form action=\"https://example.com/post\" method=\"post\" enctype=\"multipart/form-data\">"
            "<fieldset><legend>Login</legend><label for=u>User</label><input id=u name=user type=text value=\"a&quot;b\">"
            "<input type=password name=pw><input type=checkbox checked><input type=\"radio\" name=r value=1>"
            "<select name=s><option>one<option selected>two<optgroup label=g><option value=3>three</optgroup></select>"
            "<textarea name=t rows=3 cols=20>text <b>area</b></textarea><button type=submit>Go</button>"
            "<input type=\"submit\" value=\"Send\"></fieldset></form>\n",
    "frames": "<iframe src=\"https://example.com/frame\" width=\"300\" height=\"200\" frameborder=0></iframe>"
              "<object data=\"movie.swf\" type=\"application/x-shockwave-flash\"><param name=quality value=high>"
              "<embed src=\"movie.swf\" quality=high></object><applet code=A.class></applet>\n",
    "media": "<video controls width=250 poster=\"p.jpg\"><source src=\"v.webm\" type=\"video/webm\">"
             "<track kind=captions src=c.vtt srclang=en>no video</video><audio src=a.mp3 controls></audio>"
             "<picture><source srcset=\"a.avif\"><img src=a.png alt=zzPic></picture>\n",
    "svg": "<svg width=\"100\" height=\"100\"><g fill=\"red\"><circle cx=\"50\" cy=\"50\" r=\"40\" stroke=\"green\" "
           "stroke-width=\"4\" /><rect x=10 y=10 width=30 height=30 rx=5 /><path d=\"M10 10 L90 90\"/>"
           "<text x=5 y=95>svg text</text></g></svg>\n",
    "html5": "<header><nav><a href=#a>A</a></nav></header><main><article><section><h2>Section</h2>"
             "<figure><img src=f.png alt=zzFigure><figcaption>Figure</figcaption></figure><details open><summary>More"
             "</summary>hidden text</details><aside>aside</aside><time datetime=\"2024-01-01\">New year</time>"
             "<meter value=\"0.6\">60%</meter><progress max=100 value=70></progress><template><p>tpl</p></template>"
             "</section></article></main><footer>footer</footer>\n",
    "ruby_bidi": "<p><ruby>\u6f22<rp>(</rp><rt>kan</rt><rp>)</rp></ruby> <bdi>\u0625\u064a\u0627\u0646</bdi> "
                 "<bdo dir=rtl>reversed</bdo> <span dir=\"rtl\" lang=\"he\">\u05e9\u05dc\u05d5\u05dd</span></p>\n",
    "attributes_odd": "<p class=a class=b id=\"x\"id='y' title=\"has > inside\" data-x=\"1\" data-y=2 "
                      "lang=EN-us hidden contenteditable=\"\" title2='single \"double\" inside' "
                      "novalue = spaced = \"around equals\" Mixed=Case tabindex=-1 >attributes</p>\n"
                      "<p title=\"unterminated>tag with unterminated quote</p>\n"
                      "<p\ttitle\n=\n\"newlines in tag\"\r\n>tag across lines</p>\n",
    "malformed": "<p>stray > and < alone, <3 hearts, a <<double>> bracket, </ p> odd end, </>empty end tag</p>\n"
                 "<b><i>misnested</b></i><div><span>unclosed span</div>\n<p>unclosed at end <b>bold\n"
                 "<ta ble>split name</ta ble><tr>row outside table<td>cell outside</td>\n"
                 "<!doctype><!><?php echo 1; ?><?xml version=\"1.0\"?><![CDATA[ cdata <b>text</b> ]]>\n"
                 "<//p></p/> <p/>self-closed p<div/>self-closed div</div>\n",
    "whitespace": "<p>  leading and   runs   of\tblanks\r\nwith CRLF\rlone CR\nand LF  </p>\n"
                  "<p>&nbsp;&nbsp;&nbsp;non-breaking&#160;&#xA0;spaces\u00a0raw</p>\n"
                  "<p>soft\u00adhyphen zero\u200bwidth e\u0301 combining</p>\n",
    "unicode": "<p>Gr\u00fc\u00dfe, \u0437\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435, "
               "\u65e5\u672c\u8a9e, \u4e2d\u6587, \ud55c\uad6d\uc5b4, \u0e44\u0e17\u0e22, emoji \U0001F600\U0001F44D\U0001F3FD, "
               "math \U0001D400, \u20ac\u2013\u201c\u201d</p>\n",
    "meta": "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%(charset)s\">\n"
            "<meta charset=\"%(charset)s\"><meta name=viewport content=\"width=device-width\">"
            "<base href=\"https://www.example.com/base/\"><link rel=stylesheet href=\"https://example.com/s.css\">"
            "<title>Corpus &amp; title</title>\n",
    "long_line": "<p>" + " ".join("word%d" % i for i in range(1500)) + "</p>\n",
    "long_attr": "<a href=\"https://example.com/" + "x" * 5000 + "\" title=\"" + "t" * 3000 + "\">long attribute</a>\n",
    "deep_nesting": "<div>" * 300 + "deep" + "</div>" * 300 + "\n" + "<b>" * 200 + "bold" + "\n",
    "many_tags": "".join("<span class=c%d>%d</span>" % (i % 7, i) for i in range(1500)) + "\n",
    "center_misc": "<center>centered</center><nobr>no break here</nobr><marquee>moving</marquee>"
                   "<blink>blink</blink><xmp><b>xmp</b></xmp><plaintext-not>x</plaintext-not>"
                   "<address>Street 1</address><cite>cite</cite><del datetime=2020-01-01>del</del><ins>ins</ins>"
                   "<dfn>dfn</dfn><var>v</var><samp>samp</samp><acronym>ACR</acronym><strike>strike</strike>\n",
    "office": "<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
              "<o:p>&nbsp;</o:p><v:shape id=s style='width:1pt'></v:shape><st1:place>Place</st1:place>"
              "<p class=MsoNormal><span lang=EN-GB style='font-size:11.0pt;mso-fareast-language:EN-US'>Office text"
              "<o:p></o:p></span></p>\n",
}


SKELETON_OPEN = "<html>\n<head>\n%(head)s</head>\n<body bgcolor=\"#FFFFFF\" text=black link=blue vlink=purple>\n"
SKELETON_CLOSE = "</body>\n</html>\n"
HEAD_PIECES = {"meta", "style_sheet", "style_cdata"}
FIRST_PIECES = {"doctype", "doctype5"}
# Pieces that are large alone: each has a message of its own and stays out
# of the messages that join many pieces, which keeps the corpus small.
LARGE_PIECES = {"long_line", "long_attr", "deep_nesting", "many_tags"}


def document(pieces, charset, skeleton=True):
    first = "".join(PIECES[p] for p in pieces if p in FIRST_PIECES)
    head = "".join(PIECES[p] % {"charset": charset} if p == "meta" else PIECES[p] for p in pieces if p in HEAD_PIECES)
    body = "".join(PIECES[p] for p in pieces if p not in HEAD_PIECES and p not in FIRST_PIECES)
    if not skeleton:
        return first + head + body
    return first + SKELETON_OPEN % {"head": head} + body + SKELETON_CLOSE


# --- Random documents: words of a charset in random blocks -------------------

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


def words(cs, n):
    pool = ASCII_WORDS + EXTRA[cs]
    return " ".join(rng.choice(pool) for _ in range(n))


def references(cs):
    return rng.choice(["&amp;", "&lt;tag&gt;", "&eacute;t&eacute;", "&nbsp;", "&copy; 2026", "&euro;5",
                       "&#233;", "&#xE9;", "&#128512;", "&foo; bar", "&amp", "&quot;q&quot;"])


def paragraph(cs):
    inline = rng.choice(["<b>%s</b>", "<i>%s</i>", "<span style=\"color:red\">%s</span>",
                         "<font face=Arial size=2>%s</font>", "<u>%s</u>", "<em>%s</em>"])
    return "<p>%s %s %s %s</p>\n" % (words(cs, 4), inline % words(cs, 2), references(cs), words(cs, 3))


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
    return "<img src=\"cid:logo@corpus\" alt=\"zz%s\" width=10 height=10/>\n" % rng.choice(ASCII_WORDS)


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


def random_document(cs, declare):
    head = "<title>%s</title>" % "Heading shown nowhere"
    if declare:
        head = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%s\">" % cs + head
    head += "<style>body { font: 10pt Arial }</style>"
    body = "".join(f(cs) for f in BLOCKS) + "".join(rng.choice(BLOCKS)(cs) for _ in range(rng.randint(4, 14)))
    return "<!DOCTYPE html>\n<html><head>%s</head>\n<body bgcolor=\"#ffffff\">\n%s</body></html>\n" % (head, body)


# --- Messages ----------------------------------------------------------------

def text_part(text, subtype, charset, cte):
    part = MIMEText("", subtype, None)
    cs = Charset(charset)
    # Sent in the charset named, never converted to another on the way.
    cs.output_charset, cs.output_codec = cs.input_charset, cs.input_codec
    cs.body_encoding = {"quoted-printable": QP, "base64": BASE64, "8bit": None, "7bit": None}[cte]
    del part["Content-Transfer-Encoding"]
    part.set_payload(text, cs)
    if cte in ("8bit", "7bit"):
        del part["Content-Transfer-Encoding"]
        part["Content-Transfer-Encoding"] = cte
    return part


def headers(msg, n, subject, sender):
    msg["From"] = sender
    msg["To"] = "Corpus Reader <reader@example.org>"
    msg["Subject"] = subject
    msg["Date"] = "Sat, 25 Apr 2026 10:%02d:00 +0200" % (n % 60)
    msg["Message-ID"] = "<corpus-%03d@example.org>" % n
    if "MIME-Version" not in msg:
        msg["MIME-Version"] = "1.0"


def set_boundaries(msg, n):
    # Only the message itself carries MIME-Version, as mail programs write
    # it; python's MIME classes put it on every part.
    for part in msg.walk():
        if part is not msg:
            del part["MIME-Version"]
    k = 0
    for part in msg.walk():
        if part.is_multipart():
            part.set_boundary("----=_Corpus_%03d_%02d" % (n, k))
            k += 1


def encodable(text, charset):
    # Characters the charset cannot hold become references, as a mail
    # program writing that charset would send them.
    return text.encode(charset, "xmlcharrefreplace").decode(charset)


def plain_charset(charset):
    # Plain alternatives of the charsets that need a byte order or shifts go
    # in UTF-8, as mail programs send them.
    return "utf-8" if charset in ("iso-2022-jp", "utf-16") else charset


def build(n, html, plain, charset, cte, shape, subject, sender, no_charset=False):
    html_part = text_part(encodable(html, charset), "html", charset, cte)
    if no_charset:
        html_part.del_param("charset")
    if shape == "html":
        msg = html_part
    elif shape == "alternative":
        msg = MIMEMultipart("alternative")
        msg.attach(text_part(plain, "plain", plain_charset(charset), "base64" if charset == "utf-16" else cte))
        msg.attach(html_part)
    elif shape == "related":
        related = MIMEMultipart("related")
        related.attach(html_part)
        image = MIMEImage(GIF, "gif")
        image["Content-ID"] = "<logo@corpus>"
        image.add_header("Content-Disposition", "inline", filename="logo.gif")
        related.attach(image)
        msg = MIMEMultipart("mixed")
        alternative = MIMEMultipart("alternative")
        alternative.attach(text_part(plain, "plain", "utf-8", "quoted-printable"))
        alternative.attach(related)
        msg.attach(alternative)
        attachment = MIMEApplication(b"%PDF-1.4\n% corpus attachment\n", "pdf")
        attachment.add_header("Content-Disposition", "attachment", filename=("utf-8", "", "R\u00e9sum\u00e9 2026.pdf"))
        msg.attach(attachment)
        html_file = text_part("<p>an attached page, not the body</p>", "html", "utf-8", "base64")
        html_file.add_header("Content-Disposition", "attachment", filename="page.html")
        msg.attach(html_file)
    headers(msg, n, subject, sender)
    set_boundaries(msg, n)
    out = io.BytesIO()
    BytesGenerator(out, mangle_from_=False, policy=policy.compat32.clone(linesep="\r\n")).flatten(msg)
    return out.getvalue()


def body_part(data):
    # The HTML body as a mail reader finds it: the first text/html part that
    # is not an attachment.
    msg = email.message_from_bytes(data, policy=policy.compat32)
    for part in msg.walk():
        if part.get_content_type() == "text/html" and part.get("Content-Disposition", "").split(";")[0] != "attachment":
            return part
    raise ValueError("no HTML body")


class Corpus:
    def __init__(self):
        self.n = 1
        self.manifest = []

    def add(self, name, html, plain=None, charset="utf-8", cte="quoted-printable", shape="alternative",
            subject=None, sender="Corpus Writer <writer@example.org>", cut=None, no_charset=False):
        n = self.n
        self.n += 1
        base = "%03d-%s" % (n, name)
        data = build(n, html, plain or "Plain text alternative of %s.\n" % name, charset, cte, shape,
                     subject or "Corpus %03d: %s" % (n, name), sender, no_charset)
        if cut is not None:
            # Cut off in transit: the body ends where the bytes stop.
            data += cut.encode()
        part = body_part(data)
        with open(os.path.join(OUT, base + ".eml"), "wb") as f:
            f.write(data)
        with open(os.path.join(OUT, base + ".html"), "wb") as f:
            f.write(part.get_payload(decode=True))
        self.manifest.append("%s.html %s" % (base, part.get_content_charset() or ""))

    def add_pieces(self, name, pieces, charset="utf-8", skeleton=True, **kw):
        self.add(name, document(pieces, charset, skeleton),
                 "Plain text alternative of: " + ", ".join(pieces) + "\n", charset, **kw)

    def finish(self):
        with open(os.path.join(OUT, "manifest.txt"), "w") as f:
            f.write("\n".join(self.manifest) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith((".eml", ".html")):
            os.remove(os.path.join(OUT, old))
    corpus = Corpus()
    names = sorted(PIECES)
    # One message a construct, in the usual newsletter form.
    for name in names:
        pieces = ["meta", name] if name not in HEAD_PIECES else [name, "paragraphs"]
        corpus.add_pieces(name, pieces, cte=rng.choice(["quoted-printable", "base64", "8bit"]))
    # Every construct at once, in each transfer encoding and shape.
    everything = [p for p in names if p != "doctype5" and p not in LARGE_PIECES]
    for cte in ("quoted-printable", "base64", "8bit"):
        corpus.add_pieces("everything-" + cte, everything, cte=cte)
    corpus.add_pieces("everything-related", everything, shape="related")
    corpus.add_pieces("everything-html-only", everything, shape="html", cte="quoted-printable")
    # Charsets: the text the charset can hold, the rest as references.
    for charset, cte in (("iso-8859-1", "quoted-printable"), ("windows-1252", "8bit"), ("iso-8859-2", "base64"),
                         ("koi8-r", "8bit"), ("shift_jis", "base64"), ("euc-jp", "base64"), ("iso-2022-jp", "7bit"),
                         ("gb2312", "base64"), ("big5", "base64"), ("euc-kr", "base64"), ("utf-8", "8bit"),
                         ("us-ascii", "7bit"), ("utf-16", "base64")):
        subject = "=?utf-8?b?" + base64.b64encode(("Zeichensatz " + charset + " \u00fc").encode()).decode() + "?="
        corpus.add_pieces("charset-" + charset, ["meta", "unicode", "entities_named", "whitespace", "paragraphs"],
                          charset=charset, cte=cte, subject=subject)
    # A part that names no charset: the reader goes by the meta element.
    corpus.add_pieces("charset-meta-only", ["meta", "unicode", "paragraphs"], shape="html", cte="8bit",
                      no_charset=True)
    # Random words of each charset in random blocks, in each shape, the
    # charset declared in the document too or not.
    for k in range(2 * len(EXTRA)):
        charset = list(EXTRA)[k % len(EXTRA)]
        declare = charset != "utf-16" and rng.random() < 0.6
        cte = rng.choice(["quoted-printable", "base64", "8bit"]) if charset != "utf-16" else "base64"
        corpus.add("random-%s" % charset, random_document(charset, declare), charset=charset, cte=cte,
                   shape=["html", "alternative", "related"][k % 3])
    # Fragments without html, head or body.
    corpus.add_pieces("fragment", ["paragraphs", "links", "malformed"], skeleton=False, shape="html")
    # Random mixtures, as real mail mixes constructs.
    for k in range(8):
        pieces = ["doctype5", "meta"] + rng.sample([p for p in names if p not in FIRST_PIECES | LARGE_PIECES | {"meta"}], 6)
        corpus.add_pieces("mixture-%d" % k, pieces, cte=rng.choice(["quoted-printable", "base64", "8bit"]),
                          shape=rng.choice(["alternative", "related", "html"]),
                          sender=str(Address("J\u00fcrgen M\u00fcller", "juergen", "example.de")))
    # Messages cut off in the middle of a tag, an attribute, a reference, a
    # comment, a script and a style sheet: the body stops, unclosed.
    pieces = ["meta", "nested_tables", "paragraphs"]
    body = document(pieces, "utf-8")[:-len(SKELETON_CLOSE)]
    for k, cut in enumerate(("<table border=\"1", "<a href=\"https://exa", "&eac", "<!-- open comment", "<",
                             "<tab", "<td colsp", "&#x20A", "<script>zzVar zzS = '<p>", "<style>p { color:")):
        corpus.add("truncated-%d" % k, body, shape="html", cte="8bit", cut=cut)
    corpus.finish()


if __name__ == "__main__":
    main()
