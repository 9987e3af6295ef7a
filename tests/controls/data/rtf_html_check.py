#!/usr/bin/python3
# Reads HTML fragments made by the RTF reader, parses each as a browser
# would (html5lib, strict: a parse error is reported) and prints what a
# reader of the page sees: every text with the formatting in effect on it.
#
# Input: records, each a line "NAME LENGTH" followed by LENGTH bytes of
# UTF-8 HTML. Output per record: "== NAME", then
#   "BAD <what>"          a parse error, an element or attribute or style
#                         property the fragment must not hold
#   "T <text>|<facts>"    a text (blanks at its ends trimmed, empty ones
#                         left out) and its facts, sorted, ";"-separated:
#                         a=<href> b i u s sub sup size=<pt> color=<#rgb>
#                         bg=<#rgb> align=<value> ml=<pt> mr=<pt> ti=<pt>
#                         cell=<table>.<row>.<column> (from 1)
import sys
import html5lib

ALLOWED = {"p": {"style"}, "span": {"style"}, "a": {"href"}, "br": set(), "table": set(), "tbody": set(),
           "tr": set(), "td": set()}


def style_facts(style, facts, bad):
    for decl in style.split(";"):
        decl = decl.strip()
        if not decl:
            continue
        if ":" not in decl:
            bad.append("style " + decl)
            continue
        key, value = (x.strip() for x in decl.split(":", 1))
        if key == "font-weight" and value == "bold":
            facts["b"] = None
        elif key == "font-style" and value == "italic":
            facts["i"] = None
        elif key == "text-decoration":
            for v in value.split():
                if v == "underline":
                    facts["u"] = None
                elif v == "line-through":
                    facts["s"] = None
                else:
                    bad.append("text-decoration " + v)
        elif key == "vertical-align" and value in ("sub", "super"):
            facts["sub" if value == "sub" else "sup"] = None
        elif key == "font-size" and value.endswith("pt"):
            facts["size"] = value[:-2]
        elif key == "color":
            facts["color"] = value
        elif key == "background-color":
            facts["bg"] = value
        elif key == "text-align":
            facts["align"] = value
        elif key == "margin-left" and value.endswith("pt"):
            facts["ml"] = value[:-2]
        elif key == "margin-right" and value.endswith("pt"):
            facts["mr"] = value[:-2]
        elif key == "text-indent" and value.endswith("pt"):
            facts["ti"] = value[:-2]
        elif key == "white-space" and value == "pre":
            pass
        else:
            bad.append("style " + decl)


def walk(node, facts, out, bad, tables):
    for child in node.childNodes:
        if child.nodeType == child.TEXT_NODE:
            text = " ".join(child.data.split())
            if text:
                keys = []
                for k in sorted(facts):
                    keys.append(k if facts[k] is None else k + "=" + facts[k])
                out.append("T " + text + "|" + ";".join(keys))
            continue
        if child.nodeType != child.ELEMENT_NODE:
            bad.append("node type %d" % child.nodeType)
            continue
        name = child.tagName
        if name not in ALLOWED:
            bad.append("element " + name)
            continue
        for i in range(child.attributes.length):
            attr = child.attributes.item(i).name
            if attr not in ALLOWED[name]:
                bad.append("attribute %s on %s" % (attr, name))
        inner = dict(facts)
        if child.hasAttribute("style"):
            style_facts(child.getAttribute("style"), inner, bad)
        if name == "a":
            inner["a"] = child.getAttribute("href")
        if name == "table":
            tables[0] += 1
            tables.append([tables[0], 0, 0])
            walk(child, inner, out, bad, tables)
            tables.pop()
            continue
        if name == "tr" and len(tables) > 1:
            tables[-1][1] += 1
            tables[-1][2] = 0
        if name == "td" and len(tables) > 1:
            tables[-1][2] += 1
            inner["cell"] = "%d.%d.%d" % tuple(tables[-1])
        walk(child, inner, out, bad, tables)


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    while pos < len(data):
        end = data.index(b"\n", pos)
        name, length = data[pos:end].decode().split(" ")
        pos = end + 1
        html = data[pos:pos + int(length)].decode("utf-8")
        pos += int(length)
        print("== " + name)
        parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("dom"), strict=False)
        fragment = parser.parseFragment(html)
        fragment.normalize()
        bad = ["parse error %s" % (e[1],) for e in parser.errors]
        out = []
        walk(fragment, {}, out, bad, [0])
        for b in bad:
            print("BAD " + b)
        for line in out:
            print(line)


main()
