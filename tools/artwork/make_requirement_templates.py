#!/usr/bin/python3
"""Draws the pictures of the order preview: the requirement templates and the error picture.

Requirement templates, 400 x 400, fully opaque, four per tooth in images/maskExigenceDent/<n>/:
- <n>.png    the plain template: the tooth (255, 255, 255) on (0, 0, 255);
- <n>-1.png  level 0: cervical band (111) and the single zone (112);
- <n>-2.png  level 1: cervical band and the three zones 11, 21, 31;
- <n>-3.png  level 2: cervical band and the nine zones 11 to 33.
Zones are grey levels equal to their code (first digit the third of the crown, 1 at the gum;
second digit the column across it); the outline and the borders between zones are black, the
outside pure blue. Drawn without antialiasing, so every colour is exact.

Orientation: an upper tooth is drawn crown down, the cervical band at the top and column 1 on
the left; a lower tooth is the same drawing turned by 180 degrees. Left and right counterparts
share a drawing; the lower central incisor has one of its own.

The error picture (icon/image_erreur.png) is a plain mark that reads the same mirrored.

The resource list preview.qrc is written beside them (":/maskExigenceDent/images/maskExigenceDent/..."
and ":/Icon/icon/image_erreur.png").

Usage: make_requirement_templates.py [--out DIR]   (DIR: src/resources by default)
The output is committed; run this again only to change the pictures.
"""

import argparse
import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "resources"))

SIZE = 400
CX = SIZE / 2.0
TEETH = [q * 10 + p for q in (1, 2, 3, 4) for p in range(1, 9)]

# Palette indices of the templates; the grey of a zone is its code.
BLUE, BLACK, WHITE, CERVICAL, SINGLE = 0, 1, 2, 3, 4
ZONES = [11, 12, 13, 21, 22, 23, 31, 32, 33]
PALETTE = [(0, 0, 255), (0, 0, 0), (255, 255, 255), (111, 111, 111), (112, 112, 112)] + \
          [(c, c, c) for c in ZONES]
ZONE_INDEX = {c: 5 + i for i, c in enumerate(ZONES)}


class Shape:
    """A crown drawn crown down. Half-widths at the gum edge (top), widest and at the biting edge;
    top and bottom rows; depth of the gum edge's arc; biting-edge profile."""

    def __init__(self, top_w, max_w, bottom_w, top, bottom, arc, edge):
        self.top_w, self.max_w, self.bottom_w = top_w, max_w, bottom_w
        self.top, self.bottom, self.arc, self.edge = top, bottom, arc, edge

    def gum_edge(self, x):
        """Row of the gum edge at x: highest in the middle."""
        u = max(-1.0, min(1.0, (x - CX) / self.top_w))
        return self.top + self.arc * u * u

    def half_width(self, v):
        """Half-width of the crown at the fraction v (0 top, 1 bottom) of its height."""
        widest = 0.55
        if v < widest:
            return self.top_w + (self.max_w - self.top_w) * math.sin(math.pi / 2.0 * v / widest)
        s = (v - widest) / (1.0 - widest)
        return self.max_w + (self.bottom_w - self.max_w) * s * s

    def biting_edge(self, u):
        """Row of the biting edge at u (-1 left to 1 right of the edge's half-width)."""
        a = abs(u)
        if self.edge == "incisor":
            return self.bottom - 22.0 * a ** 6
        if self.edge == "canine":
            return self.bottom - 70.0 * a ** 1.4
        # Two cusps, lowest at u = +-0.5, a groove in the middle.
        return self.bottom - 30.0 * a ** 4 - 14.0 * (1.0 + math.cos(2.0 * math.pi * u)) / 2.0

    def outline(self):
        pts = []
        n = 60
        corner = self.top + self.arc
        # Gum edge, left to right.
        for i in range(n + 1):
            x = CX - self.top_w + 2.0 * self.top_w * i / n
            pts.append((x, self.gum_edge(x)))
        # Right side, down to just above the biting edge's end.
        side_bottom = self.biting_edge(1.0)
        for i in range(1, n):
            v = i / n
            y = corner + (side_bottom - corner) * v
            pts.append((CX + self.half_width(v), y))
        # Biting edge, right to left.
        for i in range(n + 1):
            u = 1.0 - 2.0 * i / n
            pts.append((CX + self.bottom_w * u, self.biting_edge(u)))
        # Left side, up.
        for i in range(n - 1, 0, -1):
            v = i / n
            y = corner + (side_bottom - corner) * v
            pts.append((CX - self.half_width(v), y))
        return pts


UPPER = {
    1: Shape(80, 125, 118, 30, 370, 40, "incisor"),
    2: Shape(70, 105, 95, 40, 360, 35, "incisor"),
    3: Shape(80, 122, 100, 30, 374, 40, "canine"),
    4: Shape(85, 125, 108, 50, 350, 25, "cusps"),
    5: Shape(85, 120, 105, 55, 345, 25, "cusps"),
    6: Shape(120, 165, 150, 70, 330, 15, "cusps"),
    7: Shape(115, 160, 145, 75, 325, 15, "cusps"),
    8: Shape(105, 150, 135, 80, 320, 15, "cusps"),
}
LOWER_CENTRAL = Shape(58, 86, 84, 40, 362, 35, "incisor")

BAND = 0.13      # height of the cervical band, fraction of the crown's height
BORDER = 3       # filter size of the borders between zones (about 2 pixels)
OUTLINE = 5      # filter size of the outline (about 4 pixels)


def code_picture(shape, level):
    """Palette indices of one template, crown down, without borders yet; and the crown mask."""
    crown = Image.new("L", (SIZE, SIZE), 0)
    ImageDraw.Draw(crown).polygon(shape.outline(), fill=255)
    height = shape.bottom - shape.top
    band = BAND * height
    third_x = shape.max_w / 3.0
    codes = Image.new("L", (SIZE, SIZE), BLUE)
    cpx, mpx = codes.load(), crown.load()
    for x in range(SIZE):
        cervical = shape.gum_edge(x) + band
        for y in range(SIZE):
            if not mpx[x, y]:
                continue
            if y < cervical:
                cpx[x, y] = CERVICAL
                continue
            if level == 0:
                cpx[x, y] = SINGLE
                continue
            s = (y - cervical) / (shape.bottom - cervical)
            row = 1 if s < 1.0 / 3.0 else 2 if s < 2.0 / 3.0 else 3
            if level == 1:
                column = 1
            else:
                column = 1 if x < CX - third_x else 3 if x > CX + third_x else 2
            cpx[x, y] = ZONE_INDEX[row * 10 + column]
    return codes, crown


def edges(picture, size):
    """255 where the picture is not uniform over a size x size neighbourhood."""
    spread = ImageChops.difference(picture.filter(ImageFilter.MaxFilter(size)),
                                   picture.filter(ImageFilter.MinFilter(size)))
    return spread.point(lambda v: 255 if v else 0)


def template(shape, level):
    codes, crown = code_picture(shape, level)
    black = ImageChops.lighter(edges(codes, BORDER), edges(crown, OUTLINE))
    codes.paste(BLACK, mask=black)
    return codes


def plain(shape):
    """The tooth as far as its outline reaches, white on blue."""
    crown = Image.new("L", (SIZE, SIZE), 0)
    ImageDraw.Draw(crown).polygon(shape.outline(), fill=255)
    tooth = ImageChops.lighter(crown, edges(crown, OUTLINE))
    return tooth.point(lambda v: WHITE if v else BLUE)


def save_indexed(picture, path):
    out = picture.copy()
    flat = [c for rgb in PALETTE for c in rgb]
    out.putpalette(flat + [0] * (768 - len(flat)))
    out.save(path, optimize=True, bits=4)


def error_picture(path):
    """A dark red ring crossed out on a light ground, drawn at four times the size."""
    big = SIZE * 4
    img = Image.new("RGB", (big, big), (244, 244, 244))
    d = ImageDraw.Draw(img)
    red = (176, 32, 32)
    c, r, w = big / 2, big * 0.34, big * 0.06
    d.ellipse((c - r, c - r, c + r, c + r), outline=red, width=int(w))
    k = r * 0.5
    for (x0, y0, x1, y1) in ((c - k, c - k, c + k, c + k), (c - k, c + k, c + k, c - k)):
        d.line((x0, y0, x1, y1), fill=red, width=int(w))
    img = img.resize((SIZE, SIZE), Image.LANCZOS).quantize(colors=32)
    img.save(path, optimize=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()

    drawings = {}
    for position, shape in UPPER.items():
        drawings[position] = [plain(shape)] + [template(shape, level) for level in (0, 1, 2)]
    lower_central = [plain(LOWER_CENTRAL)] + [template(LOWER_CENTRAL, level) for level in (0, 1, 2)]

    root = os.path.join(args.out, "images", "maskExigenceDent")
    for tooth in TEETH:
        quadrant, position = divmod(tooth, 10)
        pictures = drawings[position]
        if quadrant in (3, 4):
            source = lower_central if position == 1 else pictures
            pictures = [p.transpose(Image.ROTATE_180) for p in source]
        folder = os.path.join(root, str(tooth))
        os.makedirs(folder, exist_ok=True)
        names = ["%d.png" % tooth] + ["%d-%d.png" % (tooth, k) for k in (1, 2, 3)]
        for name, picture in zip(names, pictures):
            save_indexed(picture, os.path.join(folder, name))

    icon = os.path.join(args.out, "icon")
    os.makedirs(icon, exist_ok=True)
    error_picture(os.path.join(icon, "image_erreur.png"))

    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">',
             '  <!-- Pictures of the order preview, drawn by tools/artwork/make_requirement_templates.py. -->',
             '  <qresource prefix="/maskExigenceDent">']
    for tooth in TEETH:
        for name in ["%d.png" % tooth] + ["%d-%d.png" % (tooth, k) for k in (1, 2, 3)]:
            lines.append('    <file>images/maskExigenceDent/%d/%s</file>' % (tooth, name))
    lines += ['  </qresource>', '  <qresource prefix="/Icon">',
              '    <file>icon/image_erreur.png</file>', '  </qresource>', '</RCC>', '']
    with open(os.path.join(args.out, "preview.qrc"), "w", encoding="utf-8") as qrc:
        qrc.write("\n".join(lines))


if __name__ == "__main__":
    main()
