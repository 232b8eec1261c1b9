#!/usr/bin/env python3
"""Draws the contour tool icons (64 x 64 RGBA PNG) into src/resources/icon.

iconeContour.png       tooth outline (the contour editor's window and case-window button)
iconeContourCourbe.png smooth outline with a click point (automatic contour)
iconeContourAuto.png   polygon with its corner points (manual contour)
local_next.png         arrow to the right (the editor's "Valider" button, on the accent blue)
"""
import math
import os
import struct
import zlib

SIZE = 64
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "src", "resources", "icon")


def blank():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def dot(img, x, y, r, colour):
    for j in range(SIZE):
        for i in range(SIZE):
            if (i - x) ** 2 + (j - y) ** 2 <= r * r:
                img[j][i] = colour


def segment(img, a, b, width, colour):
    steps = int(max(abs(b[0] - a[0]), abs(b[1] - a[1])) * 2) + 1
    for k in range(steps + 1):
        t = k / steps
        dot(img, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, width / 2, colour)


def outline(img, points, width, colour):
    for k in range(len(points)):
        segment(img, points[k], points[(k + 1) % len(points)], width, colour)


def tooth(n=48):
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n
        # Wider crown at the top, narrower towards the root.
        rx = 20 - 5 * max(0.0, math.sin(a))
        pts.append((32 + rx * math.cos(a), 32 + 26 * math.sin(a)))
    return pts


def write_png(path, img):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    white = (255, 255, 255, 255)
    blue = (112, 179, 211, 255)

    img = blank()
    outline(img, tooth(), 4, white)
    write_png(os.path.join(OUT, "iconeContour.png"), img)

    img = blank()
    outline(img, tooth(), 3, blue)
    dot(img, 32, 32, 4, white)
    write_png(os.path.join(OUT, "iconeContourCourbe.png"), img)

    img = blank()
    corners = tooth(8)
    outline(img, corners, 3, blue)
    for x, y in corners:
        dot(img, x, y, 3.5, white)
    write_png(os.path.join(OUT, "iconeContourAuto.png"), img)

    img = blank()
    segment(img, (12, 32), (44, 32), 8, white)
    for tip in ((34, 16), (34, 48)):
        segment(img, tip, (50, 32), 8, white)
    write_png(os.path.join(OUT, "local_next.png"), img)


if __name__ == "__main__":
    main()
