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
