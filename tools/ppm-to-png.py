#!/usr/bin/env python3
"""Turns a binary PPM picture (P6, 8 bits a channel) into a PNG: with a palette when it has 256
colours or fewer, as a dialog's picture has, so that it stays small; else as plain RGB.
Usage: tools/ppm-to-png.py IN.ppm OUT.png"""
import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as picture:
        data = picture.read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P6" or depth != b"255" or len(pixels) != width * height * 3:
        raise ValueError("%s: not a binary 8-bit PPM picture" % path)
    return width, height, pixels


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, pixels):
    colours = sorted({pixels[i:i + 3] for i in range(0, len(pixels), 3)})
    rows = []
    if len(colours) <= 256:
        index = {colour: bytes([n]) for n, colour in enumerate(colours)}
        header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
        extra = chunk(b"PLTE", b"".join(colours))
        for y in range(height):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            rows.append(b"\0" + b"".join(index[row[i:i + 3]] for i in range(0, len(row), 3)))
    else:
        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        extra = b""
        rows = [b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        out.write(png(width, height, pixels))


if __name__ == "__main__":
    main()
