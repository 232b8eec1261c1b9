#!/usr/bin/env python3
"""Draws the icons and pictures of the shade comparator (tool buttons, zone markers, pointers,
the bleaching-guide picture and the report logo).

Run with a Python that has PIL (Debian's python3-pil):
    python3 tools/artwork-comparator/make-icons.py src/comparator
The PNG files are committed; run again only to change the artwork.
Every shape is drawn at 4x and scaled down for smooth edges.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SS = 4
WHITE = (255, 255, 255, 255)
CYAN = (0, 175, 209, 255)
GREY = (150, 150, 150, 255)
RED = (230, 40, 40, 255)
GREEN = (40, 190, 70, 255)
BLUE = (40, 90, 230, 255)


def canvas(w, h=None):
    h = h or w
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def finish(img, w, h, path):
    img.resize((w, h), Image.LANCZOS).save(path, optimize=True)


def s(*v):
    return [int(round(x * SS)) for x in v]


def tool(path, draw, checked, size=64):
    img, d = canvas(size)
    colour = CYAN if checked else WHITE
    draw(d, colour)
    finish(img, size, size, path)


def camera(d, c):
    d.rounded_rectangle(s(6, 18, 58, 52), radius=5 * SS, outline=c, width=3 * SS)
    d.rectangle(s(22, 11, 42, 18), fill=c)
    d.ellipse(s(21, 23, 43, 45), outline=c, width=3 * SS)


def slider(d, c):
    d.rectangle(s(6, 14, 58, 50), outline=c, width=3 * SS)
    d.rectangle(s(6, 14, 32, 50), fill=c)
    d.line(s(32, 6, 32, 58), fill=c, width=3 * SS)


def one_zone(d, c):
    d.ellipse(s(14, 6, 50, 58), outline=c, width=3 * SS)
    d.rectangle(s(22, 20, 42, 44), outline=c, width=3 * SS)


def three_zones(d, c):
    d.ellipse(s(14, 4, 50, 60), outline=c, width=3 * SS)
    for y in (14, 27, 40):
        d.rectangle(s(22, y, 42, y + 9), outline=c, width=2 * SS)


def import_file(d, c):
    d.polygon(s(14, 6, 40, 6, 50, 16, 50, 58, 14, 58), outline=c, width=3 * SS)
    d.line(s(32, 22, 32, 46), fill=c, width=4 * SS)
    d.polygon(s(22, 38, 42, 38, 32, 50), fill=c)


def guide(d, c):
    for i in range(5):
        x = 8 + i * 10
        d.rounded_rectangle(s(x, 10, x + 8, 54), radius=3 * SS, outline=c, width=2 * SS)


def report(d, c):
    d.polygon(s(14, 6, 40, 6, 50, 16, 50, 58, 14, 58), outline=c, width=3 * SS)
    for y in (24, 34, 44):
        d.line(s(20, y, 44, y), fill=c, width=3 * SS)


def oval(d, c):
    d.ellipse(s(8, 18, 56, 46), outline=c, width=3 * SS)


def rect(d, c):
    d.rectangle(s(8, 20, 56, 44), outline=c, width=3 * SS)


def lock(d, c):
    d.arc(s(20, 8, 44, 36), 180, 360, fill=c, width=4 * SS)
    d.line(s(20, 22, 20, 30), fill=c, width=4 * SS)
    d.line(s(44, 22, 44, 30), fill=c, width=4 * SS)
    d.rounded_rectangle(s(14, 30, 50, 58), radius=4 * SS, fill=c)


def plus(d, c):
    d.line(s(12, 32, 52, 32), fill=c, width=6 * SS)
    d.line(s(32, 12, 32, 52), fill=c, width=6 * SS)


def minus(d, c):
    d.line(s(12, 32, 52, 32), fill=c, width=6 * SS)


def swap(d, c):
    d.line(s(10, 22, 48, 22), fill=c, width=4 * SS)
    d.polygon(s(46, 12, 58, 22, 46, 32), fill=c)
    d.line(s(16, 42, 54, 42), fill=c, width=4 * SS)
    d.polygon(s(18, 32, 6, 42, 18, 52), fill=c)


def comparator(d, c):
    d.rounded_rectangle(s(4, 10, 30, 54), radius=6 * SS, fill=(230, 220, 200, 255))
    d.rounded_rectangle(s(34, 10, 60, 54), radius=6 * SS, fill=(210, 195, 160, 255))
    d.line(s(32, 4, 32, 60), fill=CYAN, width=3 * SS)


def pointer(path, colours, down, w=40, h=90):
    img, d = canvas(w, h)
    if down:
        tri = s(2, 20, w - 2, 20, w / 2, h - 2)
    else:
        tri = s(w / 2, 2, w - 2, h - 20, 2, h - 20)
    if len(colours) == 1:
        d.polygon(tri, fill=colours[0])
    else:
        left = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(left).polygon(tri, fill=colours[0])
        right = Image.new("RGBA", img.size, (0, 0, 0, 0))
        ImageDraw.Draw(right).polygon(tri, fill=colours[1])
        img.paste(left.crop((0, 0, img.width // 2, img.height)), (0, 0))
        img.paste(right.crop((img.width // 2, 0, img.width, img.height)), (img.width // 2, 0))
    finish(img, w, h, path)


def zone_icon(path, colour, kind, size=50):
    img, d = canvas(size)
    if kind == "global":
        d.rectangle(s(8, 8, 42, 42), outline=colour, width=4 * SS)
    else:
        d.ellipse(s(10, 2, 40, 48), outline=(200, 200, 200, 255), width=2 * SS)
        y = {"1": 8, "2": 19, "3": 30}[kind]
        d.rectangle(s(13, y, 37, y + 10), fill=colour)
    finish(img, size, size, path)


def corner(path, colour, right, size=24):
    img, d = canvas(size)
    if right:
        d.polygon(s(0, 0, size, 0, size, size), fill=colour)
    else:
        d.polygon(s(0, 0, size, 0, 0, size), fill=colour)
    finish(img, size, size, path)


def bleached_guide(path):
    # 15 tabs, lightest to darkest, centred on the table of the report.
    centres = [66, 110, 153, 197, 240, 284, 328, 371, 415, 459, 502, 545, 589, 633, 678]
    w, h = 745, 250
    img, d = canvas(w, h)
    d.rectangle(s(0, 0, w, h), fill=(255, 255, 255, 255))
    for i, x in enumerate(centres):
        t = i / 14
        col = (int(250 - 60 * t), int(245 - 80 * t), int(235 - 110 * t), 255)
        d.rounded_rectangle(s(x - 18, 100, x + 18, 240), radius=10 * SS, fill=col,
                            outline=(120, 120, 120, 255), width=SS)
        d.rectangle(s(x - 10, 96, x + 10, 110), fill=(90, 90, 90, 255))
    finish(img, w, h, path)


def logo(path, w=400, h=120):
    img, d = canvas(w, h)
    d.ellipse(s(10, 10, 110, 110), outline=WHITE, width=8 * SS)
    d.ellipse(s(45, 45, 75, 75), fill=WHITE)
    try:
        font = ImageFont.truetype("DejaVuSans-Bold.ttf", 60 * SS)
    except OSError:
        font = ImageFont.load_default()
    d.text(s(130, 22), "TOVIK", fill=WHITE, font=font)
    finish(img, w, h, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/comparator"
    icons = os.path.join(out, "icon")
    images = os.path.join(out, "images")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    for name, draw in (("camera", camera), ("sliderComp", slider), ("0zone", one_zone),
                       ("2zone", three_zones), ("importFile", import_file),
                       ("compOvalZone", oval), ("compRectZone", rect), ("lock", lock)):
        # The form shows the first file while the button is checked: it is the highlighted one.
        tool(os.path.join(icons, name + ".png"), draw, True)
        tool(os.path.join(icons, name + "_check.png"), draw, False)
    tool(os.path.join(icons, "teintier.png"), guide, False)
    tool(os.path.join(icons, "teintier2.png"), guide, True)
    tool(os.path.join(icons, "fiche_sav.png"), report, False)
    tool(os.path.join(icons, "plus_check.png"), plus, False)
    tool(os.path.join(icons, "minus_check.png"), minus, False)
    tool(os.path.join(icons, "swap.png"), swap, False)
    tool(os.path.join(icons, "comparator.png"), comparator, False)
    pointer(os.path.join(icons, "zonePointerDown.png"), [WHITE], True)
    pointer(os.path.join(icons, "zonePointerUp.png"), [WHITE], False)
    pointer(os.path.join(icons, "zonePointerDownGreen.png"), [GREEN], True)
    pointer(os.path.join(icons, "zonePointerDownRed.png"), [RED], True)
    pointer(os.path.join(icons, "zonePointerDownGreenRed.png"), [GREEN, RED], True)
    for colour_name, colour in (("Green", GREEN), ("Red", RED), ("Blue", BLUE)):
        zone_icon(os.path.join(icons, "zoneGlobal%s.png" % colour_name), colour, "global")
        for k in ("1", "2", "3"):
            zone_icon(os.path.join(icons, "zone%s%s.png" % (k, colour_name)), colour, k)
    corner(os.path.join(icons, "zoneCornerGreen.png"), GREEN, False)
    corner(os.path.join(icons, "zoneCornerRed.png"), RED, True)
    bleached_guide(os.path.join(icons, "zoneBleachedGuide.png"))
    logo(os.path.join(images, "qy_logo.png"))


if __name__ == "__main__":
    main()
