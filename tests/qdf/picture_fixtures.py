#!/usr/bin/python3
"""Makes the picture fixtures of the QDF picture tests in the folder given.

dib.bin      a 5 x 3 24-bit packed DIB (header, then rows)
k1.txt       its Base64 (python's base64)
k2.bin       its zlib stream (python's zlib)
k3.txt       the zlib stream in Base64
small.bmp    the DIB as a BMP file
wide.bmp     a 1000 x 250 24-bit BMP file
wide32.bmp   a 1000 x 250 32-bit BMP file, half transparent
png.bin      a 7 x 2 PNG file
k7.bin       the PNG in the seven-bits-per-byte packing
bomb.bin     zlib of 64 MiB + 1 zero bytes
"""
import base64
import os
import struct
import sys
import zlib


def dib(width, height, bits, pixel):
    stride = (width * bits // 8 + 3) // 4 * 4
    rows = b""
    for y in range(height):
        row = b"".join(pixel(x, y) for x in range(width))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, 0, 0)
    return header + rows


def bmp(d):
    return b"BM" + struct.pack("<IHHI", 14 + len(d), 0, 0, 54) + d


def png(width, height):
    raw = b""
    for y in range(height):
        raw += b"\0" + b"".join(bytes([x * 30 % 256, y * 90 % 256, 200]) for x in range(width))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def septets(data):
    bits = "".join("{:08b}".format(b) for b in data)
    bits += "0" * (-len(bits) % 7)
    return bytes(0x80 | int(bits[i:i + 7], 2) for i in range(0, len(bits), 7))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def put(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    small = dib(5, 3, 24, lambda x, y: bytes([x * 40, y * 80, 120]))
    put("dib.bin", small)
    put("k1.txt", base64.b64encode(small))
    put("k2.bin", zlib.compress(small))
    put("k3.txt", base64.b64encode(zlib.compress(small)))
    put("small.bmp", bmp(small))
    put("wide.bmp", bmp(dib(1000, 250, 24, lambda x, y: bytes([x % 256, y % 256, 60]))))
    put("wide32.bmp", bmp(dib(1000, 250, 32, lambda x, y: bytes([x % 256, y % 256, 60, 255 if x < 500 else 0]))))
    p = png(7, 2)
    put("png.bin", p)
    put("k7.bin", septets(p))
    put("bomb.bin", zlib.compress(b"\0" * ((64 << 20) + 1), 9))


if __name__ == "__main__":
    main()
