#!/usr/bin/env python3
"""Draws the icons of the shared widgets (message box, message panel, picture viewer, the
question boxes' window icon).

Run with a Python that has PIL (Debian's python3-pil):
    python3 tools/artwork-widgets/make-icons.py src/resources/widgets
The PNG files are committed; run again only to change the artwork.
Every shape is drawn at 4x and scaled down for smooth edges.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SS = 4  # supersampling factor


def canvas(size):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def finish(img, size, path):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def s(*v):
    return [int(round(x * SS)) for x in v]


def info_icon(path, size=64):
    img, d = canvas(size)
    d.ellipse(s(2, 2, 62, 62), fill=(40, 120, 200, 255), outline=(255, 255, 255, 255), width=3 * SS)
    d.ellipse(s(27, 13, 37, 23), fill="white")
    d.rounded_rectangle(s(27, 27, 37, 52), radius=2 * SS, fill="white")
    finish(img, size, path)


def warning_icon(path, size=64):
    img, d = canvas(size)
    d.polygon(s(32, 3, 62, 58, 2, 58), fill=(255, 140, 0, 255))
    d.line(s(32, 3, 62, 58, 2, 58, 32, 3), fill=(255, 255, 255, 255), width=3 * SS, joint="curve")
    d.rounded_rectangle(s(28, 20, 36, 42), radius=2 * SS, fill=(30, 30, 30, 255))
    d.ellipse(s(28, 46, 36, 54), fill=(30, 30, 30, 255))
    finish(img, size, path)


def clock_icon(path, size=64):
    img, d = canvas(size)
    d.ellipse(s(2, 2, 62, 62), fill=(255, 69, 0, 255))
    d.ellipse(s(8, 8, 56, 56), fill=(255, 255, 255, 255))
    for k in range(12):
        a = k * math.pi / 6
        r1, r2 = (19, 23) if k % 3 else (16, 23)
        d.line(s(32 + r1 * math.sin(a), 32 - r1 * math.cos(a), 32 + r2 * math.sin(a), 32 - r2 * math.cos(a)),
               fill=(60, 60, 60, 255), width=2 * SS)
    d.line(s(32, 32, 32, 14), fill=(30, 30, 30, 255), width=3 * SS)
    d.line(s(32, 32, 44, 38), fill=(30, 30, 30, 255), width=3 * SS)
    d.ellipse(s(29, 29, 35, 35), fill=(255, 69, 0, 255))
    finish(img, size, path)


def tooth_outline(d, ox, oy, k, fill, outline, width):
    # A molar-like crown with two roots, in a 64 x 64 box scaled by k.
    pts = [(12, 14), (18, 6), (26, 9), (32, 7), (38, 9), (46, 6), (52, 14), (53, 28), (49, 38),
           (46, 56), (41, 59), (37, 45), (32, 41), (27, 45), (23, 59), (18, 56), (15, 38), (11, 28)]
    flat = []
    for x, y in pts:
        flat += [ox + x * k, oy + y * k]
    d.polygon(s(*flat), fill=fill)
    d.line(s(*(flat + flat[:2])), fill=outline, width=int(width * SS), joint="curve")


def tooth_icon(path, size=64):
    img, d = canvas(size)
    tooth_outline(d, 0, 0, 1.0, (250, 246, 232, 255), (110, 110, 110, 255), 2.5)
    finish(img, size, path)


def logo_white(path, size=128):
    img, d = canvas(size)
    d.ellipse(s(4, 4, 124, 124), outline=(255, 255, 255, 255), width=6 * SS)
    tooth_outline(d, 32, 30, 1.0, (255, 255, 255, 0), (255, 255, 255, 255), 5)
    # three shade bars under the tooth
    for i, a in enumerate((255, 190, 125)):
        d.rounded_rectangle(s(40 + i * 17, 96, 52 + i * 17, 104), radius=2 * SS, fill=(255, 255, 255, a))
    finish(img, size, path)


def logo_ico(path):
    # The window icon of the question boxes (a damaged measurement, an address to confirm).
    cyan = (4, 174, 209, 255)
    img, d = canvas(64)
    d.ellipse(s(2, 2, 62, 62), fill=cyan, outline=(255, 255, 255, 255), width=3 * SS)
    d.arc(s(16, 16, 48, 48), start=40, end=320, fill=(255, 255, 255, 255), width=6 * SS)
    img.resize((64, 64), Image.LANCZOS).save(path, sizes=[(16, 16), (32, 32), (48, 48), (64, 64)])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    info_icon(os.path.join(out, "infoMini.png"))
    warning_icon(os.path.join(out, "warning.png"))
    clock_icon(os.path.join(out, "temps_limite.png"))
    tooth_icon(os.path.join(out, "dent.png"))
    logo_white(os.path.join(out, "LOGO CHROMALYNE SOFT version b blanche.png"))
    logo_ico(os.path.join(out, "Chromalyne_logo.ico"))


if __name__ == "__main__":
    main()
