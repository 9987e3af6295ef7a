#!/usr/bin/env python3
"""Reads an HTML file with html5lib and prints its tree in the dump format
of the view's document tree: one line per node, two blanks per level, an
element as its name and attributes, a text node quoted."""
import sys

import html5lib


def quote(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n') + '"'


def walk(element, level, out):
    pad = '  ' * level
    attrs = ''.join(' %s="%s"' % (k, v) for k, v in element.attrib.items())
    out.append(pad + element.tag + attrs)
    if element.text:
        out.append('  ' * (level + 1) + quote(element.text))
    for child in element:
        if isinstance(child.tag, str):
            walk(child, level + 1, out)
        if child.tail:
            out.append('  ' * (level + 1) + quote(child.tail))


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read().decode('utf-8')
    root = html5lib.parse(data, namespaceHTMLElements=False)
    out = []
    walk(root, 0, out)
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
