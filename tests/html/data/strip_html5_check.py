#!/usr/bin/python3
# Reads cleaned documents, parses each as a browser would (html5lib, the
# HTML5 parsing algorithm) and prints one line per document: "ok", or what
# the parser found that the cleaning must not leave.
#
# Input: records, each a line "MODE CODEC LENGTH" followed by LENGTH bytes:
#   MODE "allow"   the allow-list was on: no element that runs, embeds,
#                  submits or redirects; no event attribute; every URL of
#                  a scheme its use allows (links: http, https, mailto,
#                  "#..."; images: cid:, http(s), data: raster images;
#                  media: cid:, http(s)); styles without expressions,
#                  behaviours, bindings, imports or forbidden url()s
#        "remote"  nothing is fetched unasked: every URL that a browser
#                  loads by itself (images, media, frames, style sheets,
#                  url() in styles) names a cid: part or holds its data
#        "both"    both of the above
#   CODEC the Python codec the bytes are read with (latin-1 for 8-bit).
# This script knows the rules from the HTML standard, not from the cleaner's
# lists, so it checks the cleaner rather than repeating it.
import re
import sys
import html5lib

NS = {
    "http://www.w3.org/1999/xhtml": "",
    "http://www.w3.org/2000/svg": "svg:",
    "http://www.w3.org/1998/Math/MathML": "math:",
}

# Elements that run code, embed documents or plug-ins, submit, redirect or
# change how the rest is read.
FORBIDDEN_ELEMENTS = {
    "script", "iframe", "frame", "frameset", "object", "embed", "applet", "param", "form", "input",
    "button", "select", "textarea", "keygen", "isindex", "base", "link", "template", "portal",
    "fencedframe", "noembed", "noframes", "xmp", "plaintext", "bgsound", "layer", "ilayer",
}

# Attributes whose URL is followed on a click.
LINK_ATTRS = {"href", "cite", "longdesc", "usemap", "action", "formaction", "ping", "profile"}
# Attributes whose URL a browser fetches by itself, by the kind it fetches.
IMAGE_ATTRS = {"background", "poster", "lowsrc", "dynsrc", "icon"}
DOCUMENT_ATTRS = {"data", "codebase", "archive", "code", "classid", "manifest", "pluginspage",
                  "pluginurl", "attributionsrc"}
RASTER = {"image/png", "image/gif", "image/jpeg", "image/jpg", "image/pjpeg", "image/bmp", "image/webp"}


def local(el_or_name):
    name = el_or_name if isinstance(el_or_name, str) else el_or_name.tag
    if not isinstance(name, str):
        return None
    if name.startswith("{"):
        ns, _, rest = name[1:].partition("}")
        return NS.get(ns, ns + ":") + rest.lower()
    return name.lower()


def attr_name(name):
    if name.startswith("{"):
        ns, _, rest = name[1:].partition("}")
        return ("xlink:" if "xlink" in ns else "") + rest.lower()
    return name.lower()


def url_parts(value):
    # The URL parser's view: C0 controls and spaces trimmed, tabs and line
    # breaks removed anywhere; the scheme when there is one.
    v = value.strip("".join(chr(c) for c in range(0x21)))
    v = "".join(ch for ch in v if ch not in "\t\n\r")
    m = re.match(r"([A-Za-z][A-Za-z0-9+.\-]*):", v)
    return (m.group(1).lower() if m else None), v


def data_type(v):
    return v[5:].split(",")[0].split(";")[0].strip().lower()


def link_ok(value):
    scheme, v = url_parts(value)
    return scheme in ("http", "https", "mailto") or (scheme is None and v.startswith("#"))


def fetch_ok(value, kind, mode):
    scheme, v = url_parts(value)
    if scheme == "cid":
        return True
    if scheme == "data":
        return mode == "remote" or (kind == "image" and data_type(v) in RASTER)
    if mode in ("remote", "both"):
        return False
    return kind != "document" and scheme in ("http", "https")


def srcset_urls(value):
    # The HTML standard's candidate split: a URL runs to a blank; one that
    # ends in commas has no descriptors; descriptors run to a comma outside
    # parentheses.
    out, i, n = [], 0, len(value)
    while True:
        while i < n and (value[i] in " \t\n\r\f,"):
            i += 1
        if i >= n:
            return out
        start = i
        while i < n and value[i] not in " \t\n\r\f":
            i += 1
        url = value[start:i]
        if url.endswith(","):
            url = url.rstrip(",")
        else:
            depth = 0
            while i < n and not (value[i] == "," and depth == 0):
                depth += {"(": 1, ")": -1}.get(value[i], 0) if depth or value[i] == "(" else 0
                i += 1
        out.append(url)


def css_plain(text):
    # CSS as a browser's tokenizer reads it: comments (outside strings)
    # gone, escapes decoded, then blanks gone and ASCII lowered.
    out, i, n, quote = [], 0, len(text), None
    while i < n:
        c = text[i]
        if quote is None and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        if c == "\\":
            m = re.match(r"\\([0-9a-fA-F]{1,6})(\r\n|[ \t\n\r\f])?", text[i:])
            if m:
                code = int(m.group(1), 16)
                out.append(chr(code) if 0 < code < 0x110000 else "\ufffd")
                i += m.end()
            else:
                if i + 1 < n and text[i + 1] not in "\n\r\f":
                    out.append(text[i + 1])
                i += 2
            continue
        if quote is not None and (c == quote or c in "\n\r\f"):
            quote = None
        elif quote is None and c in "\"'":
            quote = c
        out.append(c)
        i += 1
    return "".join(ch for ch in "".join(out).lower() if ord(ch) > 0x20)


def css_problems(text, mode):
    found = []
    t = css_plain(text)
    if mode != "remote":
        for word in ("expression(", "javascript:", "vbscript:", "behavior", "-moz-binding", "progid:"):
            if word in t:
                found.append("css " + word)
    for word in ("@import", "image-set(", "image(", "cross-fade("):
        if word in t:
            found.append("css " + word)
    for m in re.finditer(r"url\((['\"]?)([^'\")]*)", t):
        if not fetch_ok(m.group(2), "image", mode):
            found.append("css url(" + m.group(2)[:30] + ")")
    return found


def problems(doc, mode):
    found = []
    tree = html5lib.parse(doc, treebuilder="etree", namespaceHTMLElements=False)
    for el in tree.iter():
        tag = local(el)
        if tag is None:
            continue
        if mode != "remote":
            if tag in FORBIDDEN_ELEMENTS or tag.startswith(("svg:", "math:")):
                found.append("element " + tag)
            if tag == "meta" and set(attr_name(a) for a in el.attrib) - {"http-equiv", "content"}:
                found.append("meta beyond a charset declaration")
            if tag == "meta" and el.attrib.get("http-equiv", "").lower() != "content-type":
                found.append("meta " + el.attrib.get("http-equiv", ""))
        if tag == "style" or tag == "svg:style":
            found += css_problems(el.text or "", mode)
        for name, value in el.attrib.items():
            n = attr_name(name)
            if mode != "remote":
                if n.startswith("on") or n == "srcdoc":
                    found.append("attribute " + n)
                if n in LINK_ATTRS or n == "xlink:href":
                    if n == "href" and tag not in ("a", "area") or not link_ok(value):
                        found.append("%s=%s" % (n, value[:40]))
            if n == "style":
                found += css_problems(value, mode)
            fetched = None
            if n == "src":
                fetched = "image" if tag in ("img", "input") else "media" if tag in (
                    "audio", "video", "source", "track") else "document"
            elif n in IMAGE_ATTRS:
                fetched = "image"
            elif n in DOCUMENT_ATTRS or (n in ("href", "xlink:href") and tag not in ("a", "area", "svg:a")
                                         and not tag.startswith("math:")):
                fetched = "document"
            elif n == "content" and tag == "meta" and el.attrib.get("http-equiv", "").lower() == "refresh":
                fetched = "document"
            if n in ("srcset", "imagesrcset"):
                for url in srcset_urls(value):
                    if not fetch_ok(url, "image", mode):
                        found.append("%s has %s" % (n, url[:40]))
            elif fetched and not fetch_ok(value, fetched, mode):
                found.append("%s %s=%s" % (tag, n, value[:40]))
    return found


def main():
    data = open(sys.argv[1], "rb").read()
    at = 0
    while at < len(data):
        eol = data.index(b"\n", at)
        mode, codec, length = data[at:eol].decode("ascii").split()
        body = data[eol + 1:eol + 1 + int(length)]
        at = eol + 1 + int(length)
        p = problems(body.decode(codec, errors="replace"), mode)
        print("ok" if not p else "; ".join(p).encode("unicode_escape").decode("ascii"))


main()
