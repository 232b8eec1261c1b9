#!/usr/bin/env python3
"""Draws the pictures of the prosthesis order forms: the page buttons (a white plus and a
white minus on a light blue disc), the empty picture, the four interproximal cases (a crown
above the gum, each with another gum outline) and the cervical finishes (a crown without
band, with a band all around, with a lingual band, with a metal occlusal face).

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-orders/make-icons.py src/orders/icon
The PNG files are committed; run again only to change the artwork.
Every shape is drawn at 4x and scaled down for smooth edges.
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4
BLUE = (112, 173, 211, 255)
WHITE = (255, 255, 255, 255)
CROWN = (245, 245, 235, 255)
LINE = (40, 40, 40, 255)
GUM = (214, 96, 110, 255)
METAL = (150, 155, 165, 255)


def canvas(size):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def finish(img, size, path):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def button(path, minus, size=50):
    img, d = canvas(size)
    d.ellipse(s(2, 2, size - 2, size - 2), fill=BLUE)
    c = size / 2
    d.rectangle(s(c - 14, c - 3, c + 14, c + 3), fill=WHITE)
    if not minus:
        d.rectangle(s(c - 3, c - 14, c + 3, c + 14), fill=WHITE)
    finish(img, size, path)


def crown(d, top=6, bottom=40):
    # A crown seen from the side: rounded occlusal edge, slightly narrower at the neck.
    d.rounded_rectangle(s(14, top, 46, bottom), radius=8 * SS, fill=CROWN, outline=LINE, width=2 * SS)


def inter(path, case, size=60):
    img, d = canvas(size)
    crown(d)
    # The gum line under the crown, each case with its own outline between the teeth.
    outlines = {
        1: [(4, 44), (14, 44), (30, 44), (46, 44), (56, 44)],
        2: [(4, 38), (14, 44), (30, 48), (46, 44), (56, 38)],
        3: [(4, 50), (14, 42), (30, 40), (46, 42), (56, 50)],
        4: [(4, 36), (14, 36), (20, 48), (40, 48), (46, 36), (56, 36)],
    }[case]
    pts = [p for xy in outlines for p in s(*xy)]
    d.polygon(pts + s(56, 58, 4, 58), fill=GUM)
    d.line(pts, fill=LINE, width=2 * SS)
    finish(img, size, path)


def bandeau(path, kind, size=50):
    img, d = canvas(size)
    d.rounded_rectangle(s(10, 6, 40, 42), radius=7 * SS, fill=CROWN, outline=LINE, width=2 * SS)
    if kind == "360":
        d.rectangle(s(10, 34, 40, 42), fill=METAL, outline=LINE, width=2 * SS)
    elif kind == "lingual":
        d.rectangle(s(28, 30, 40, 42), fill=METAL, outline=LINE, width=2 * SS)
    elif kind == "metal":
        d.rounded_rectangle(s(10, 6, 40, 16), radius=5 * SS, fill=METAL, outline=LINE, width=2 * SS)
    d.line(s(4, 46, 46, 46), fill=GUM, width=3 * SS)
    finish(img, size, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/orders/icon"
    types = os.path.join(out, "type_commandes")
    os.makedirs(types, exist_ok=True)
    button(os.path.join(out, "plus.png"), minus=False)
    button(os.path.join(out, "minus.png"), minus=True)
    Image.new("RGBA", (25, 25), (0, 0, 0, 0)).save(os.path.join(out, "null.png"), optimize=True)
    for case in (1, 2, 3, 4):
        inter(os.path.join(types, "inter%d.png" % case), case)
    for name, kind in (("bandeauSans", "none"), ("bandeau360", "360"),
                       ("bandeauLingual", "lingual"), ("bandeauMetal", "metal")):
        bandeau(os.path.join(types, name + ".png"), kind)


if __name__ == "__main__":
    main()
