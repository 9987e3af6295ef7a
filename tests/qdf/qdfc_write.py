#!/usr/bin/python3
"""Writes a compiled QDF document (".qdfc") from a JSON description.

The program only reads these files; the tests (and the layout, viewer and
printing tests that follow) make theirs with this writer, which knows the
format on its own and shares no code with the reader.

    qdfc_write.py DESCRIPTION.json OUT.qdfc [DESCRIPTION.json OUT.qdfc ...]

The description:
    {"version": 0,                       optional, 0 by default
     "topic_count": n,                   optional: the count written, when
                                         it should differ from the list
     "topics": [{"title": "...", "properties": "jy=1",
                 "commands": [[43, [{"s": "text"}]], [30, []]]
                 or "stream_hex": "2b01..."}],
     "toc": [[topic, "title"]], "index": [[topic, "keyword"]],
     "sections": [[topic, "name"]]}

Texts are written as Latin-1 bytes (the documents are 8-bit). A command
parameter is {"s": text}, {"i": integer}, {"r": rational}, {"b": flag},
{"v": variable name} or {"null": 0}.
"""
import json
import struct
import sys


def text_bytes(s):
    return s.encode("latin-1")


def parameter(p):
    if "v" in p:
        name = text_bytes(p["v"])
        return bytes([0xFF, len(name)]) + name
    if "s" in p:
        b = text_bytes(p["s"])
        if len(b) < 256:
            return bytes([1, len(b)]) + b
        if len(b) < 65536:
            return bytes([2]) + struct.pack("<H", len(b)) + b
        return bytes([3]) + struct.pack("<I", len(b)) + b
    if "i" in p:
        return bytes([11]) + struct.pack("<i", p["i"])
    if "r" in p:
        return bytes([16]) + struct.pack("<d", p["r"])
    if "b" in p:
        return bytes([6 if p["b"] else 5])
    if "null" in p:
        return bytes([0])
    raise ValueError("unknown parameter %r" % (p,))


def stream(topic):
    if "stream_hex" in topic:
        return bytes.fromhex(topic["stream_hex"])
    out = b""
    for command_id, params in topic.get("commands", []):
        out += bytes([command_id, len(params)])
        for p in params:
            out += parameter(p)
    return out


def entries(items):
    out = struct.pack("<I", len(items))
    for topic, text in items:
        b = text_bytes(text)
        out += struct.pack("<IH", topic, len(b)) + b
    return out


def build(d):
    topics = d.get("topics", [])
    out = struct.pack("<II", d.get("version", 0), d.get("topic_count", len(topics)))
    for t in topics:
        title = text_bytes(t.get("title", ""))[:255]
        props = text_bytes(t.get("properties", ""))
        body = stream(t)
        out += bytes([len(title)]) + title
        out += struct.pack("<H", len(props)) + props
        out += struct.pack("<I", len(body)) + body
    out += entries(d.get("toc", []))
    out += entries(d.get("index", []))
    out += entries(d.get("sections", []))
    return out


def main():
    args = sys.argv[1:]
    for source, target in zip(args[0::2], args[1::2]):
        with open(source, encoding="utf-8") as f:
            description = json.load(f)
        with open(target, "wb") as f:
            f.write(build(description))


if __name__ == "__main__":
    main()
