#!/usr/bin/python3
# Reads documents separated by 0x01 bytes, parses each as a browser would
# (html5lib, the HTML5 parsing algorithm) and prints one line per document:
# "ok", or what active content the parser found in it: a script element,
# an attribute named on... or srcdoc, or a javascript:/vbscript: address in
# any attribute (after the URL parser's trimming and tab/line-break
# removal; inside style and SVG animation values anywhere).
import sys
import html5lib

SCHEMES = ("javascript:", "vbscript:")


def local(name):
    return name.rsplit("}", 1)[-1].lower() if isinstance(name, str) else str(name).lower()


def problems(doc):
    found = []
    tree = html5lib.parse(doc, treebuilder="etree", namespaceHTMLElements=False)
    for el in tree.iter():
        if not isinstance(el.tag, str):
            continue
        if local(el.tag) == "script":
            found.append("script element")
        for name, value in el.attrib.items():
            n = local(name)
            if n.startswith("on") or n == "srcdoc":
                found.append("attribute " + n)
            v = value.strip("".join(chr(c) for c in range(0x21)))
            v = "".join(ch for ch in v if ch not in "\t\n\r").lower()
            if v.startswith(SCHEMES) or (n in ("style", "values", "to", "from", "by", "content")
                                          and any(s in v for s in SCHEMES)):
                found.append("address in " + n)
    return found


def main():
    data = open(sys.argv[1], "rb").read().decode("latin-1")
    docs = data.split("\x01")[:-1]
    for doc in docs:
        p = problems(doc)
        print("ok" if not p else "; ".join(p))


main()
