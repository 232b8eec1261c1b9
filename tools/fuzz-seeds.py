#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/seed-*).

The seeds are small valid and almost-valid inputs of each parser, in the formats the program
reads; the fuzzer mutates them. Inputs that once found a fault are kept beside them under
other names ("crash-*", "regress-*") and are never rewritten here.
Usage: tools/fuzz-seeds.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def qcompress(data, level=9):
    return struct.pack(">I", len(data)) + zlib.compress(data, level)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def qstring(s):
    raw = s.encode("utf-16-be")
    return struct.pack(">I", len(raw)) + raw


def string_list(items):
    return struct.pack(">I", len(items)) + b"".join(qstring(s) for s in items)


def int_list(items):
    return struct.pack(">I", len(items)) + b"".join(struct.pack(">i", v) for v in items)


def guide(shades, name="Vita classical"):
    lines = ["Teintier:" + name, "Fabricant:Tovik", "Date:2023-04-17"] + shades
    return "\n".join(lines).encode("utf-8")


def contour(points, declared=None):
    out = struct.pack(">HHHH", 40, 38, 12, len(points) if declared is None else declared)
    for i in range(2000):
        x, y = points[i] if i < len(points) else (0, 0)
        out += struct.pack(">HH", x, y)
    return out


def ellipse(n=720):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        pts.append((int(200 + 80 * math.cos(a)), int(200 + 60 * math.sin(a))))
    return pts


def floats(values):
    return b"".join(struct.pack("<f", v) for v in values)


def main():
    # Bounded decompression.
    write("decompress", "text", qcompress(b"Teintier:Vita classical\n" * 20))
    write("decompress", "empty", struct.pack(">I", 0))
    write("decompress", "huge-header", struct.pack(">I", 0x7FFFFFFF) + zlib.compress(b"abc"))
    write("decompress", "more-than-announced", struct.pack(">I", 3) + zlib.compress(b"abcdef"))
    write("decompress", "truncated", qcompress(b"x" * 5000)[:12])

    # Order and tooth lists (first byte: 0 strings, 1 integers).
    write("lists", "order", b"\x00" + string_list(["1", "Zircone", "A2", "", "Teinte é"]))
    write("lists", "teeth", b"\x01" + int_list([11, 21, 22]))
    write("lists", "huge-count", b"\x00" + struct.pack(">I", 0xFFFFFFFF) + b"\x00" * 8)
    write("lists", "short", b"\x01" + struct.pack(">I", 3) + struct.pack(">i", 11))

    # Shade guides (first byte: bit 0 new format, bit 1 raw alpha).
    shades = ["A1:900,1000,1100,1200,1300,1400:0,0,0:70.5,1.25,18.5",
              "A2:950,1020,1150,1250,1350,1450:0,0,0:68.1,2.5,20:950",
              "B1:880,990,1050,1180,1290,1390:1,2,3:72,0.5,15.75"]
    write("shadeguide", "new-format", b"\x01" + qcompress(guide(shades)))
    write("shadeguide", "old-format", b"\x00" + qcompress(guide(shades)))
    write("shadeguide", "raw-alpha", b"\x03" + qcompress(guide(shades)))
    write("shadeguide", "bad-line", b"\x01" + qcompress(guide(shades[:1] + ["B2:bad"])))
    write("shadeguide", "too-many", b"\x01" + qcompress(guide(["S:,,,,,:,,:,,"] * 300)))
    write("shadeguide", "header-only", b"\x00" + qcompress(guide([])))

    # matrice_calibration: alpha matrix (7 x 6), then the calibration record.
    identity = [0.0] * 6 + [1.0 if i == k else 0.0 for i in range(6) for k in range(6)]
    record = [1323.17, 1267.01, 1170.58, 1176.0, 1158.0, 1141.98,
              1.0, 1.0364, 1.126, 1.113, 1.133, 1.152, 1323.17]
    write("calibration", "column", floats(identity) + floats(record))
    write("calibration", "old-format", floats(identity))
    write("calibration", "tiny-white", floats(identity) + floats([1.5e-38] * 6 + [1.0] * 7))
    write("calibration", "zeros", bytes(220))

    # Contour records.
    write("contour", "ellipse", contour(ellipse()))
    write("contour", "off-map", contour(ellipse(40) + [(400, 12)]))
    write("contour", "too-many", contour(ellipse(100), declared=3000))
    write("contour", "short", contour(ellipse())[:1000])

    # Measurement blobs (first byte: 0 planes, 1 picture; bit 1 normalised planes).
    planes = bytearray()
    for x in range(400):
        for y in range(400):
            inside = (x - 200) ** 2 / 90 ** 2 + (y - 200) ** 2 / 70 ** 2 < 1
            base = 900 if inside else 300
            planes += struct.pack("<6H", *[base + 60 * k + (x + y) % 7 for k in range(6)])
    write("measurement", "planes", b"\x00" + qcompress(bytes(planes)))
    write("measurement", "planes-normalised", b"\x02" + qcompress(bytes(planes)))
    write("measurement", "planes-truncated", b"\x00" + qcompress(bytes(planes))[:4000])
    bayer = bytearray()
    for x in range(400):
        for y in range(400):
            bayer += struct.pack("<H", (300 + (x * 3 + y * 5) % 500) << 2 & 0x3FF)
    write("measurement", "picture", b"\x01" + qcompress(bytes(bayer)))
    write("measurement", "picture-raw-short", b"\x01" + bytes(bayer[:3000]))

    # Mail server dialogues (the server's whole side).
    write("smtpreply", "starttls", b"220 mail.test ESMTP\r\n250-mail.test\r\n250-STARTTLS\r\n250 8BITMIME\r\n220 go ahead\r\n")
    write("smtpreply", "split-lines", b"220 mail.te")
    write("smtpreply", "data-after-starttls", b"220 hi\r\n250 ok\r\n220 go\r\n250 injected\r\n")
    write("smtpreply", "refused", b"554 no service\r\n")
    write("smtpreply", "long-line", b"220 " + b"x" * 5000 + b"\r\n")
    write("smtpreply", "bare-codes", b"220\n250\n220\n")

    # Object store answers (first byte: 0 headers, 1 error text, 2 signature, 3 key file).
    write("storereply", "whole-body", b"\x00" + b"5\nidentity\nhello")
    write("storereply", "short-body", b"\x00" + b"10\n\nhello")
    write("storereply", "gzip", b"\x00" + b"3\n gzip \nhello")
    write("storereply", "error-text", b"\x05" + "Error transferring https://store.test/bucket/object?Expires=1&Signature=x - server replied: Forbidden".encode("utf-16-le"))
    write("storereply", "signature", b"\x06" + b"package bytes" + bytes(128))
    write("storereply", "key-file", b"\x03" + b"-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAK\n-----END PUBLIC KEY-----\n")

    # VARCHAR1 of a record (UTF-16 as the program holds the text).
    for name, text in [("number-and-comment", "numBonCommande:BC-2024-0317;shadeComment:A2 au collet"),
                       ("number", "numBonCommande:77"), ("separators", ";;::;numBonCommande::x;"),
                       ("empty", "")]:
        write("varchar1", name, text.encode("utf-16-le"))


if __name__ == "__main__":
    main()
