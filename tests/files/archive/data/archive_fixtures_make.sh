#!/usr/bin/env bash
# Makes the archive fixtures with Info-ZIP zip, GNU tar and python3's
# zipfile/tarfile. Run by hand from this folder; the results are committed.
set -euo pipefail
export TZ=UTC LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/t/sub" "$work/t/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..70})"
printf 'alpha\n' >"$work/t/a.txt"
: >"$work/t/empty.txt"
head -c 512 /dev/zero | tr '\0' 'x' >"$work/t/sub/block.bin"
printf 'long\n' >"$work/t/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..70})/long.txt"
printf 'gr\xc3\xbc\xc3\x9fe\n' >"$work/t/sub/gr$(printf '\xc3\xbc')n.txt"
touch -d '2019-10-19 14:03:56' "$work"/t/a.txt
here=$PWD
(cd "$work/t" && zip -q -r -X "$here/archive_infozip.zip" .)
for f in gnu ustar; do
  tar --format=$f --sort=name --owner=0 --group=0 -C "$work/t" -czf "$here/archive_$f.tar.gz" .
done
tar --format=gnu -C "$work/t" -cf "$work/full.tar" .
gzip -c "$work/full.tar" | head -c 300 >"$here/archive_truncated.tar.gz"
printf 'this is not a tar stream at all\n%.0s' {1..40} | gzip -c >"$here/archive_not_tar.tgz"
python3 - "$here" <<'PY'
import sys, zipfile, tarfile, io
d = sys.argv[1]
with zipfile.ZipFile(d + "/archive_python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("dated.txt", (2019, 10, 19, 14, 3, 56)), b"dated\n")
    z.writestr("caf\u00e9/\u65e5\u672c.txt", "utf-8 name\n".encode())   # flag 0x800
    z.writestr("folder/", b"")
    z.writestr("empty.bin", b"")
# python3 flags every non-ASCII name as UTF-8: write an ASCII stand-in and
# put the code page 437 bytes of "\u00e9t\u00e9.txt" in its place.
b = io.BytesIO()
with zipfile.ZipFile(b, "w") as z:
    z.writestr("EtE.txt", b"cp437\n")
open(d + "/archive_cp437.zip", "wb").write(b.getvalue().replace(b"EtE.txt", b"\x82t\x82.txt"))
with zipfile.ZipFile(d + "/archive_slip.zip", "w") as z:
    for n in ("../evil.txt", "/abs.txt", "C:/drive.txt", "a/../../up.txt", "ok.txt"):
        z.writestr(n, b"x\n")
b = io.BytesIO()
with tarfile.open(fileobj=b, mode="w:gz", format=tarfile.GNU_FORMAT) as t:
    for n in ("../evil.txt", "/abs.txt", "ok.txt"):
        ti = tarfile.TarInfo(n); ti.size = 2; t.addfile(ti, io.BytesIO(b"x\n"))
    ti = tarfile.TarInfo("link"); ti.type = tarfile.SYMTYPE; ti.linkname = "/etc/passwd"; t.addfile(ti)
    ti = tarfile.TarInfo("link"); ti.size = 2; t.addfile(ti, io.BytesIO(b"y\n"))
open(d + "/archive_slip.tar.gz", "wb").write(b.getvalue())
PY

# Names outside ASCII as Linux tools write them. Info-ZIP zip in a UTF-8
# locale stores the file system's UTF-8 bytes with neither the UTF-8 flag
# nor a Unicode Path field.
mkdir -p "$work/u/caf$(printf '\xc3\xa9')"
printf 'nihon\n' >"$work/u/caf$(printf '\xc3\xa9')/$(printf '\xe6\x97\xa5\xe6\x9c\xac').txt"
printf 'gruen\n' >"$work/u/gr$(printf '\xc3\xbc')n.txt"
find "$work/u" -exec touch -d '2019-10-19 14:03:56' {} +
(cd "$work/u" && zip -q -r "$here/archive_infozip_utf8.zip" .)
# GNU tar's pax format: PAX headers carry the long and the non-ASCII names
# (the two long names agree in their first 100 bytes, all a ustar header
# holds) and a global header comes first.
long=$(printf 'n%.0s' {1..120})
mkdir -p "$work/p"
printf 'one\n' >"$work/p/${long}_1.txt"
printf 'two\n' >"$work/p/${long}_2.txt"
printf 'gruen\n' >"$work/p/gr$(printf '\xc3\xbc')n.txt"
printf 'alpha\n' >"$work/p/a.txt"
tar --format=pax --sort=name --owner=0 --group=0 --mtime='2019-10-19 14:03:56' \
  --pax-option=delete=atime,delete=ctime,comment=fixture -C "$work/p" -czf "$here/archive_pax.tar.gz" .
# A file of 9 GiB, past what the ustar size field holds: GNU tar writes its
# size in a PAX record and 0 in the field. Only the start is kept.
truncate -s 9G "$work/big.bin"
(tar --format=pax --owner=0 --group=0 --mtime='2019-10-19 14:03:56' --pax-option=delete=atime,delete=ctime \
  -C "$work" -cf - big.bin || true) | head -c 4096 | gzip -n -c >"$here/archive_pax_size.tar.gz"
python3 - "$here" <<'PY'
import sys, zipfile, tarfile, io, struct, zlib
d = sys.argv[1]
# python3's pax format writes names outside ASCII to PAX records and '?' in
# the ustar field: both names below read "gr?n.txt" there.
b = io.BytesIO()
with tarfile.open(fileobj=b, mode="w:gz", format=tarfile.PAX_FORMAT) as t:
    for n, data in (("gr\u00fcn.txt", b"u-umlaut\n"), ("gr\u00e4n.txt", b"a-umlaut\n")):
        ti = tarfile.TarInfo(n); ti.size = len(data); ti.mtime = 1571493836; t.addfile(ti, io.BytesIO(data))
open(d + "/archive_pax_python.tar.gz", "wb").write(b.getvalue())
# Info-ZIP's Unicode Path field (0x7075: version 1, CRC-32 of the header's
# name, the UTF-8 name), as tools on systems without UTF-8 names write it
# beside a name in their own code page. A field whose CRC-32 is another
# name's is stale and passed over, as is one of an unknown version. The
# last entry, made on MS-DOS without the field, has a name whose code page
# 437 bytes happen to be valid UTF-8 (python3 flags every non-ASCII name as
# UTF-8: an ASCII stand-in is replaced).
def upath(version, crc_of, name):
    u = name.encode()
    return struct.pack("<HHBI", 0x7075, 5 + len(u), version, zlib.crc32(crc_of)) + u
b = io.BytesIO()
with zipfile.ZipFile(b, "w") as z:
    for header, extra, data in (("??.txt", upath(1, b"??.txt", "\u65e5\u672c.txt"), b"good field\n"),
                                ("stale.txt", upath(1, b"other.txt", "old.txt"), b"stale field\n"),
                                ("v2.txt", upath(2, b"v2.txt", "two.txt"), b"version 2\n"),
                                ("grXXn.txt", b"", b"dos\n")):
        zi = zipfile.ZipInfo(header, (2019, 10, 19, 14, 3, 56))
        zi.create_system = 0   # MS-DOS: the header's name is code page 437
        zi.extra = extra
        z.writestr(zi, data)
open(d + "/archive_unicode_path.zip", "wb").write(b.getvalue().replace(b"grXXn.txt", b"gr\xc3\xbcn.txt"))
PY
