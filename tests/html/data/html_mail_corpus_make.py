#!/usr/bin/env python3
"""Makes the HTML mail corpus: messages written by python's email package
that hold every construct the HTML readers meet in received mail (markup
well and badly formed, character references, style sheets and inline
styles, scripts, forms, images by Content-ID, every transfer encoding and a
range of charsets), one message a file in mail_corpus/. Run from this
folder; the tests only read the files it leaves. The output is the same on
every run: random choices come from a fixed seed, and dates, message ids
and MIME boundaries are set here."""
import os
import random
from email import policy
from email.headerregistry import Address
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.charset import Charset, QP, BASE64, SHORTEST
from email.generator import BytesGenerator
import io

rng = random.Random(20260425)
OUT = "mail_corpus"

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
    "images": "<p><img src=\"cid:logo@corpus\" alt=\"Logo\" width=1 height=1 border=0>"
              "<img src='https://img.example.com/pixel.gif?id=42' width=\"1\" height=\"1\" style=\"display:none\">"
              "<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\" alt=''>"
              "<img alt=\"no source\"><IMG SRC=file:///etc/passwd></p>\n",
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
    "script": "<script type=\"text/javascript\">\nif (a < b && c > d) { document.write('<p>written</p>'); }\n"
              "var s = \"</scr\" + \"ipt>\";\n</script>\n<noscript>scripts off</noscript>\n"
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
             "<picture><source srcset=\"a.avif\"><img src=a.png alt=pic></picture>\n",
    "svg": "<svg width=\"100\" height=\"100\"><g fill=\"red\"><circle cx=\"50\" cy=\"50\" r=\"40\" stroke=\"green\" "
           "stroke-width=\"4\" /><rect x=10 y=10 width=30 height=30 rx=5 /><path d=\"M10 10 L90 90\"/>"
           "<text x=5 y=95>svg text</text></g></svg>\n",
    "html5": "<header><nav><a href=#a>A</a></nav></header><main><article><section><h2>Section</h2>"
             "<figure><img src=f.png><figcaption>Figure</figcaption></figure><details open><summary>More"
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


def document(pieces, charset, skeleton=True):
    first = "".join(PIECES[p] for p in pieces if p in FIRST_PIECES)
    head = "".join(PIECES[p] % {"charset": charset} if p == "meta" else PIECES[p] for p in pieces if p in HEAD_PIECES)
    body = "".join(PIECES[p] for p in pieces if p not in HEAD_PIECES and p not in FIRST_PIECES)
    if not skeleton:
        return first + head + body
    return first + SKELETON_OPEN % {"head": head} + body + SKELETON_CLOSE


def plain_of(pieces):
    return "Plain text alternative of: " + ", ".join(pieces) + "\n"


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


def write(name, msg, n):
    set_boundaries(msg, n)
    out = io.BytesIO()
    BytesGenerator(out, mangle_from_=False, policy=policy.compat32.clone(linesep="\r\n")).flatten(msg)
    with open(os.path.join(OUT, "%03d-%s.eml" % (n, name)), "wb") as f:
        f.write(out.getvalue())


def encodable(text, charset):
    # Characters the charset cannot hold become references, as a mail
    # program writing that charset would send them.
    return text.encode(charset, "xmlcharrefreplace").decode(charset)


def make_message(n, name, pieces, charset="utf-8", cte="quoted-printable", shape="alternative", skeleton=True,
                 subject=None, sender="Corpus Writer <writer@example.org>"):
    html = encodable(document(pieces, charset, skeleton), charset)
    html_part = text_part(html, "html", charset, cte)
    if shape == "html":
        msg = html_part
    elif shape == "alternative":
        msg = MIMEMultipart("alternative")
        msg.attach(text_part(plain_of(pieces), "plain", charset if charset != "iso-2022-jp" else "utf-8", cte))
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
        alternative.attach(text_part(plain_of(pieces), "plain", "utf-8", "quoted-printable"))
        alternative.attach(related)
        msg.attach(alternative)
        attachment = MIMEApplication(b"%PDF-1.4\n% corpus attachment\n", "pdf")
        attachment.add_header("Content-Disposition", "attachment", filename=("utf-8", "", "R\u00e9sum\u00e9 2026.pdf"))
        msg.attach(attachment)
        html_file = text_part("<p>an attached page, not the body</p>", "html", "utf-8", "base64")
        html_file.add_header("Content-Disposition", "attachment", filename="page.html")
        msg.attach(html_file)
    headers(msg, n, subject or "Corpus %03d: %s" % (n, name), sender)
    write(name, msg, n)


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith(".eml"):
            os.remove(os.path.join(OUT, old))
    names = sorted(PIECES)
    n = 1
    # One message a construct, in the usual newsletter form.
    for name in names:
        pieces = ["meta", name] if name not in HEAD_PIECES else [name, "paragraphs"]
        make_message(n, name, pieces, cte=rng.choice(["quoted-printable", "base64", "8bit"]))
        n += 1
    # Every construct at once, in each transfer encoding and shape.
    everything = [p for p in names if p != "doctype5"]
    for cte in ("quoted-printable", "base64", "8bit"):
        make_message(n, "everything-" + cte, everything, cte=cte)
        n += 1
    make_message(n, "everything-related", everything, shape="related")
    n += 1
    make_message(n, "everything-html-only", everything, shape="html", cte="quoted-printable")
    n += 1
    # Charsets: the text the charset can hold, the rest as references.
    for charset, cte in (("iso-8859-1", "quoted-printable"), ("windows-1252", "8bit"), ("iso-8859-2", "base64"),
                         ("koi8-r", "8bit"), ("shift_jis", "base64"), ("euc-jp", "base64"), ("iso-2022-jp", "7bit"),
                         ("gb2312", "base64"), ("big5", "base64"), ("euc-kr", "base64"), ("utf-8", "8bit"),
                         ("us-ascii", "7bit")):
        make_message(n, "charset-" + charset, ["meta", "unicode", "entities_named", "whitespace", "paragraphs"],
                     charset=charset, cte=cte,
                     subject="=?utf-8?b?" + __import__("base64").b64encode(("Zeichensatz " + charset + " \u00fc").encode()).decode() + "?=")
        n += 1
    # Fragments without html, head or body.
    make_message(n, "fragment", ["paragraphs", "links", "malformed"], skeleton=False, shape="html")
    n += 1
    # Random mixtures, as real mail mixes constructs.
    for k in range(8):
        pieces = ["doctype5", "meta"] + rng.sample([p for p in names if p not in ("doctype", "doctype5", "meta")], 6)
        make_message(n, "mixture-%d" % k, pieces, cte=rng.choice(["quoted-printable", "base64", "8bit"]),
                     shape=rng.choice(["alternative", "related", "html"]),
                     sender=str(Address("J\u00fcrgen M\u00fcller", "juergen", "example.de")))
        n += 1
    # A message cut off in the middle of a tag, an attribute and a reference.
    for k, cut in enumerate(("<table border=\"1", "<a href=\"https://exa", "&eac", "<!-- open comment", "<")):
        make_message(n, "truncated-%d" % k, ["meta", "table"], skeleton=False, shape="html", cte="8bit")
        path = os.path.join(OUT, "%03d-truncated-%d.eml" % (n, k))
        with open(path, "ab") as f:
            f.write(cut.encode())
        n += 1


if __name__ == "__main__":
    main()
