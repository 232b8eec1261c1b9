#!/usr/bin/python3
"""Draws the tooth-chart pictures of the program's resources (600 x 220 each).

- arcadeMask.png: the click map; the red channel of a tooth's pixels is its FDI number, the
  gums are 255 and the background 0 (drawn without antialiasing so every value is exact).
- arcadeBase, arcadeBasePrinter: the arch on screen (dark grey ground) and for printing
  (white ground).
- arcadeRef, arcadeProdFirst, arcadeProdOpt, arcadeProdFirstPrinter, arcadeProdOptPrinter:
  the same arch with every tooth in the colour of a selection; the widget copies the pixels
  of the selected teeth from them.
Every picture but the click map exists twice: with FDI numbers ("<name>.png") and with
Universal numbers ("<name>US.png").

Usage: make_toothchart.py [--out DIR] [--font FILE]
The output is committed; run this again only to change the pictures.
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "resources", "images", "arcade"))
DEFAULT_FONT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "resources", "font", "Gotham-Bold.ttf"))

WIDTH, HEIGHT = 600, 220
SUPER = 4  # supersampling of the visible pictures

# Universal number = position (from 1) in this list.
UNIVERSAL = [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
             38, 37, 36, 35, 34, 33, 32, 31, 41, 42, 43, 44, 45, 46, 47, 48]

# Per position 1..8 (central incisor to third molar): width along the arch, depth across it,
# squareness of the outline (2 = ellipse, larger = boxier).
TOOTH_SHAPE = {
    1: (8.5, 6.5, 2.2), 2: (6.8, 6.0, 2.2), 3: (7.6, 7.4, 2.0), 4: (7.0, 8.2, 2.6),
    5: (6.8, 8.2, 2.6), 6: (10.2, 10.0, 3.2), 7: (9.4, 9.6, 3.2), 8: (8.6, 9.0, 3.2),
}
GAP = 0.5  # space between neighbouring teeth, same unit

# Upper arch: x = CX + A sin t, y = TOP + B (1 - cos t); the lower arch is its vertical mirror.
CX, TOP, A, B = WIDTH / 2.0, 26.0, 262.0, 62.0

BACKGROUND = 0
GUM = 255


def arch_point(t):
    return CX + A * math.sin(t), TOP + B * (1.0 - math.cos(t))


def arch_tangent(t):
    return A * math.cos(t), B * math.sin(t)


def layout():
    """FDI number -> (centre x, centre y, angle of the arch, width, depth, squareness)."""
    # Arc length table of the right half (t >= 0), then teeth placed by cumulative length.
    steps = 4000
    t_max = math.radians(84)
    lengths = [0.0]
    ts = [0.0]
    for i in range(1, steps + 1):
        t0, t1 = t_max * (i - 1) / steps, t_max * i / steps
        x0, y0 = arch_point(t0)
        x1, y1 = arch_point(t1)
        lengths.append(lengths[-1] + math.hypot(x1 - x0, y1 - y0))
        ts.append(t1)
    units = sum(TOOTH_SHAPE[p][0] for p in range(1, 9)) + GAP * 8
    scale = lengths[-1] / units

    def t_at(length):
        lo, hi = 0, len(lengths) - 1
        while lo < hi:
            mid = (lo + hi) // 2
            if lengths[mid] < length:
                lo = mid + 1
            else:
                hi = mid
        return ts[lo]

    teeth = {}
    along = GAP / 2.0
    for position in range(1, 9):
        w, d, n = TOOTH_SHAPE[position]
        t = t_at((along + w / 2.0) * scale)
        along += w + GAP
        for quadrant in (1, 2, 3, 4):
            side = -1.0 if quadrant in (1, 4) else 1.0  # patient's right on the viewer's left
            x, y = arch_point(t)
            tx, ty = arch_tangent(t)
            x = CX + side * (x - CX)
            tx = side * tx
            if quadrant in (3, 4):
                y = HEIGHT - y
                ty = -ty
            angle = math.atan2(ty, tx)
            teeth[quadrant * 10 + position] = (x, y, angle, w * scale, d * scale, n)
    return teeth, scale


def outline(tooth, factor=1.0, grow=0.0, samples=72):
    x, y, angle, w, d, n = tooth
    a = (w / 2.0 + grow) * factor
    b = (d / 2.0 + grow) * factor
    ca, sa = math.cos(angle), math.sin(angle)
    points = []
    for i in range(samples):
        u = 2.0 * math.pi * i / samples
        cu, su = math.cos(u), math.sin(u)
        px = a * math.copysign(abs(cu) ** (2.0 / n), cu)
        py = b * math.copysign(abs(su) ** (2.0 / n), su)
        points.append((x * factor + px * ca - py * sa, y * factor + px * sa + py * ca))
    return points


def gum_polygon(teeth, quadrants, factor, margin):
    """A band around the teeth of one jaw: the outlines' hull along the arch, widened."""
    incisor = teeth[quadrants[0] * 10 + 1]
    midline = (CX, TOP if quadrants[0] == 1 else HEIGHT - TOP, 0.0, 0.0, incisor[4], 2)
    ordered = [teeth[quadrants[0] * 10 + p] for p in range(8, 0, -1)] + [midline] + \
              [teeth[quadrants[1] * 10 + p] for p in range(1, 9)]
    outer, inner = [], []
    for x, y, angle, w, d, n in ordered:
        nx, ny = -math.sin(angle), math.cos(angle)
        half = d / 2.0 + margin
        outer.append(((x + nx * half) * factor, (y + ny * half) * factor))
        inner.append(((x - nx * half) * factor, (y - ny * half) * factor))
    return outer + inner[::-1]


def draw_mask(teeth):
    img = Image.new("RGB", (WIDTH, HEIGHT), (BACKGROUND, BACKGROUND, BACKGROUND))
    draw = ImageDraw.Draw(img)
    for jaw in ((1, 2), (4, 3)):
        draw.polygon(gum_polygon(teeth, jaw, 1.0, 5.0), fill=(GUM, GUM, GUM))
    for fdi, tooth in teeth.items():
        # Slightly larger than the drawn outline, so a press on the outline still counts.
        draw.polygon(outline(tooth, grow=1.0), fill=(fdi, 0, 0))
    return img


SCREEN = {"ground": (93, 93, 93), "gum": (176, 104, 112), "line": (60, 60, 60)}
PRINTER = {"ground": (255, 255, 255), "gum": (222, 222, 222), "line": (0, 0, 0)}

# (tooth fill, label colour) of each picture; third molars keep the base colours.
STYLES = {
    "arcadeBase": (SCREEN, (236, 231, 218), (70, 70, 70)),
    "arcadeRef": (SCREEN, (112, 179, 211), (255, 255, 255)),
    "arcadeProdFirst": (SCREEN, (0, 110, 170), (255, 255, 255)),
    "arcadeProdOpt": (SCREEN, (150, 212, 238), (30, 30, 30)),
    "arcadeBasePrinter": (PRINTER, (255, 255, 255), (0, 0, 0)),
    "arcadeProdFirstPrinter": (PRINTER, (70, 70, 70), (255, 255, 255)),
    "arcadeProdOptPrinter": (PRINTER, (185, 185, 185), (0, 0, 0)),
}
THIRD_MOLAR = {SCREEN["ground"]: ((190, 186, 176), (110, 110, 110)),
               PRINTER["ground"]: ((240, 240, 240), (140, 140, 140))}


def draw_picture(teeth, style, universal, font):
    ground, fill, label = style
    f = SUPER
    img = Image.new("RGB", (WIDTH * f, HEIGHT * f), ground["ground"])
    draw = ImageDraw.Draw(img)
    for jaw in ((1, 2), (4, 3)):
        draw.polygon(gum_polygon(teeth, jaw, f, 5.0), fill=ground["gum"])
    for fdi, tooth in teeth.items():
        tooth_fill, tooth_label = fill, label
        if fdi % 10 == 8:
            tooth_fill, tooth_label = THIRD_MOLAR[ground["ground"]]
        draw.polygon(outline(tooth, f), fill=tooth_fill, outline=ground["line"], width=f)
        text = str(UNIVERSAL.index(fdi) + 1) if universal else str(fdi)
        x, y = tooth[0] * f, tooth[1] * f
        draw.text((x, y), text, fill=tooth_label, font=font, anchor="mm")
    return img.resize((WIDTH, HEIGHT), Image.LANCZOS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("--font", default=DEFAULT_FONT)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    teeth, _ = layout()
    draw_mask(teeth).save(os.path.join(args.out, "arcadeMask.png"), optimize=True)
    font = ImageFont.truetype(args.font, 11 * SUPER)
    for name, style in STYLES.items():
        for universal in (False, True):
            file_name = name + ("US.png" if universal else ".png")
            draw_picture(teeth, style, universal, font).save(
                os.path.join(args.out, file_name), optimize=True)
    print("wrote %d pictures to %s" % (1 + 2 * len(STYLES), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
