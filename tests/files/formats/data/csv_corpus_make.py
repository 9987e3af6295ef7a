#!/usr/bin/env python3
"""Makes the CSV test corpus: rows of awkward fields written by python's csv
module, the files converted to the four text kinds with iconv, and python's
own parse of each file kept as the expected rows (one row a line, each field
as hex of its bytes, '-' for an empty field). Run from this folder; the
tests only read the files it leaves."""
import csv, io, random, subprocess

rng = random.Random(20261213)

PLAIN = ["alpha", "Bravo", "42", "3.14", "x", "mail@example.org", "back\\slash", "a-b_c"]
ANSI_EXTRA = ["caf\u00e9", "M\u00fcller", "Stra\u00dfe", "\u20ac 10", "\u201cquoted\u201d", "\u00bd \u2013 \u00c6", "se\u00f1or"]
WIDE_EXTRA = ["\u4e2d\u6587", "\u65e5\u672c\u8a9e", "\U0001F600", "\u03a9mega", "\U0001D11E clef", "\u0416\u0443\u043a"]


def field(pool, breaks):
    kind = rng.randrange(14)
    word = lambda: rng.choice(pool)
    if kind == 0:
        return ""
    if kind == 1:
        return word() + "," + word()
    if kind == 2:
        return word() + '"' + word() + '"'
    if kind == 3:
        return word() + rng.choice(breaks) + word()
    if kind == 4:
        return " " + word()
    if kind == 5:
        return word() + "  "
    if kind == 6:
        return '"' + word() + '"'
    if kind == 7:
        return word() + rng.choice([";", "|", "\t"]) + word()
    if kind == 8:
        return rng.choice(["#", "'"]) + word()
    if kind == 9:
        return " "
    if kind == 10:
        return word() + ', "' + word() + '"' + rng.choice(breaks) + ","
    return word()


def make(pool, breaks, terminator, rows):
    out = [["name", "comment", "amount", "city", "note"]]
    for _ in range(rows):
        out.append([field(pool, breaks) for _ in range(rng.randint(1, 7))])
    text = io.StringIO(newline="")
    csv.writer(text, lineterminator=terminator).writerows(out)
    text = text.getvalue()
    parsed = list(csv.reader(io.StringIO(text, newline="")))
    assert parsed == out, "python does not read back its own rows"
    return text, parsed


def iconv(data, target):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", target], input=data, capture_output=True, check=True).stdout


def expected(rows, encoding):
    lines = []
    for row in rows:
        lines.append(" ".join(f.encode(encoding).hex() if f else "-" for f in row))
    return "\n".join(lines) + "\n"


ansi_text, ansi_rows = make(PLAIN + ANSI_EXTRA, ["\n", "\r\n"], "\n", 200)
open("csv_ansi.csv", "wb").write(iconv(ansi_text.encode("utf-8"), "CP1252"))
open("csv_ansi_expected.txt", "w").write(expected(ansi_rows, "cp1252"))

uni_text, uni_rows = make(PLAIN + ANSI_EXTRA + WIDE_EXTRA, ["\n", "\r\n", "\r"], "\r\n", 200)
utf8 = uni_text.encode("utf-8")
open("csv_unicode_utf8.csv", "wb").write(b"\xef\xbb\xbf" + utf8)
open("csv_unicode_utf16le.csv", "wb").write(b"\xff\xfe" + iconv(utf8, "UTF-16LE"))
open("csv_unicode_utf16be.csv", "wb").write(b"\xfe\xff" + iconv(utf8, "UTF-16BE"))
open("csv_unicode_expected.txt", "w").write(expected(uni_rows, "utf-16-le"))
