#!/usr/bin/python3
"""Draws the pictures of the laboratory windows: the "go" arrow of the lab search window's three
searches, the target beside "Autour de moi", the two buttons of the favourite laboratories (a
case sheet with a cloud: a laboratory of the community; with a pencil: one entered by hand) and
the white logo the lab search window shows when the object store's copy cannot be had.

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-labs/make-icons.py src/labs
The PNG files are committed; run again only to change the artwork. Flat glyphs in white and the
accent colour rgb(112,179,211) on a transparent ground, for the windows' grey rgb(93,93,93).
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4
ACCENT = (112, 179, 211, 255)
WHITE = (255, 255, 255, 255)
LINE = (150, 150, 150, 255)
DARK = (60, 60, 60, 255)


def canvas(size=64):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def save(img, path, size=64):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def go_arrow(d):
    d.ellipse(s(3, 3, 61, 61), fill=ACCENT)
    d.line(s(16, 32, 38, 32), fill=WHITE, width=8 * SS)
    d.polygon(s(50, 32, 32, 14, 32, 50), fill=WHITE)


def target(d):
    d.ellipse(s(10, 10, 54, 54), outline=WHITE, width=5 * SS)
    d.ellipse(s(24, 24, 40, 40), fill=ACCENT)
    for x0, y0, x1, y1 in ((32, 1, 32, 17), (32, 47, 32, 63), (1, 32, 17, 32), (47, 32, 63, 32)):
        d.line(s(x0, y0, x1, y1), fill=WHITE, width=5 * SS)


def sheet(d):
    # A case sheet with its corner folded and three lines of text.
    d.polygon(s(8, 4, 38, 4, 50, 16, 50, 60, 8, 60), fill=WHITE)
    d.polygon(s(38, 4, 38, 16, 50, 16), fill=LINE)
    for y in (24, 32, 40):
        d.line(s(15, y, 43, y), fill=LINE, width=3 * SS)


def sheet_cloud(d):
    sheet(d)
    # The cloud sits on the sheet's lower right corner, outlined in the windows' grey.
    for grow, col in ((3, (93, 93, 93, 255)), (0, ACCENT)):
        d.ellipse(s(26 - grow, 42 - grow, 42 + grow, 58 + grow), fill=col)
        d.ellipse(s(34 - grow, 32 - grow, 54 + grow, 52 + grow), fill=col)
        d.ellipse(s(46 - grow, 42 - grow, 62 + grow, 58 + grow), fill=col)
        d.rectangle(s(34 - grow, 46 - grow, 54 + grow, 58 + grow), fill=col)


def sheet_pencil(d):
    sheet(d)
    # A pencil across the lower right corner: body, wooden tip and lead.
    body = [(60, 30), (54, 24), (30, 48), (36, 54)]
    d.polygon(s(*[c for p in body for c in p]), fill=ACCENT, outline=(93, 93, 93, 255))
    d.polygon(s(30, 48, 36, 54, 24, 60), fill=(240, 215, 170, 255))
    d.polygon(s(26, 56, 28, 58, 24, 60), fill=DARK)
    d.line(s(54, 24, 60, 30), fill=WHITE, width=3 * SS)


def tooth_outline(d, ox, oy, k, colour, width):
    pts = [(12, 14), (18, 6), (26, 9), (32, 7), (38, 9), (46, 6), (52, 14), (53, 28), (49, 38),
           (46, 56), (41, 59), (37, 45), (32, 41), (27, 45), (23, 59), (18, 56), (15, 38), (11, 28)]
    flat = []
    for x, y in pts:
        flat += [ox + x * k, oy + y * k]
    d.line(s(*(flat + flat[:2])), fill=colour, width=int(width * SS), joint="curve")


def logo_white(path, size=256):
    # The program's white logo (a ring around a tooth over three shade bars), drawn large
    # enough for the web-page box.
    k = size / 128
    img, d = canvas(size)
    d.ellipse(s(4 * k, 4 * k, 124 * k, 124 * k), outline=WHITE, width=int(6 * k * SS))
    tooth_outline(d, 32 * k, 30 * k, k, WHITE, 5 * k)
    for i, a in enumerate((255, 190, 125)):
        x = (40 + i * 17) * k
        d.rounded_rectangle(s(x, 96 * k, x + 12 * k, 104 * k), radius=int(2 * k * SS), fill=(255, 255, 255, a))
    save(img, path, size)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/labs"
    icons = os.path.join(out, "icon")
    images = os.path.join(out, "images")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    for name, draw in (("suivant", go_arrow), ("cibleMarket", target), ("Fiche_cloud", sheet_cloud),
                       ("Fiche_local2", sheet_pencil)):
        img, d = canvas()
        draw(d)
        save(img, os.path.join(icons, name + ".png"))
    logo_white(os.path.join(images, "LOGO_CHROMALYNE_BLANC-TRANS.png"))


if __name__ == "__main__":
    main()
