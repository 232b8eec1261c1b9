#!/usr/bin/python3
"""Draws the main window's icons and backgrounds (head bar, list buttons, the archive action of
the case menu, splash picture).

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-mainwindow/make-icons.py src/mainwindow
The PNG files are committed; run again only to change the artwork. Simple flat glyphs in white
or the accent colour rgb(112,179,211) on a transparent ground.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SS = 4
ACCENT = (112, 179, 211, 255)
WHITE = (255, 255, 255, 255)
DARK = (48, 48, 48, 255)
GREEN = (90, 190, 110, 255)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def canvas(size=64):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def save(img, path, size=64):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def device(d):
    # The hand-held device seen from above, with its measuring tip.
    d.rounded_rectangle(s(22, 4, 42, 50), radius=8 * SS, fill=WHITE)
    d.rectangle(s(28, 50, 36, 60), fill=WHITE)
    d.ellipse(s(26, 12, 38, 24), fill=DARK)
    d.rectangle(s(26, 30, 38, 33), fill=DARK)


def help_icon(d):
    d.ellipse(s(4, 4, 60, 60), outline=WHITE, width=5 * SS)
    d.text((32 * SS, 33 * SS), "?", font=ImageFont.truetype(FONT, 38 * SS), fill=WHITE, anchor="mm")


def logout(d):
    d.line(s(10, 8, 10, 56), fill=WHITE, width=5 * SS)
    d.line(s(10, 8, 34, 8), fill=WHITE, width=5 * SS)
    d.line(s(10, 56, 34, 56), fill=WHITE, width=5 * SS)
    d.line(s(24, 32, 56, 32), fill=WHITE, width=5 * SS)
    d.polygon(s(58, 32, 44, 20, 44, 44), fill=WHITE)


def arrow_box(d, up):
    d.line(s(8, 40, 8, 58), fill=WHITE, width=4 * SS)
    d.line(s(8, 58, 56, 58), fill=WHITE, width=4 * SS)
    d.line(s(56, 58, 56, 40), fill=WHITE, width=4 * SS)
    if up:
        d.line(s(32, 46, 32, 14), fill=WHITE, width=5 * SS)
        d.polygon(s(32, 4, 18, 20, 46, 20), fill=WHITE)
    else:
        d.line(s(32, 4, 32, 36), fill=WHITE, width=5 * SS)
        d.polygon(s(32, 48, 18, 32, 46, 32), fill=WHITE)


def cloud(d, col):
    d.ellipse(s(6, 26, 30, 50), fill=col)
    d.ellipse(s(18, 12, 46, 40), fill=col)
    d.ellipse(s(34, 24, 58, 50), fill=col)
    d.rectangle(s(18, 36, 46, 50), fill=col)


def cloud_reload(d):
    cloud(d, WHITE)
    box = s(22, 24, 42, 44)
    d.arc(box, 30, 320, fill=DARK, width=3 * SS)
    a = math.radians(320)
    x, y = 32 + 10 * math.cos(a), 34 + 10 * math.sin(a)
    d.polygon(s(x + 4, y - 1, x - 3, y - 5, x - 1, y + 4), fill=DARK)


def upload(d):
    cloud(d, ACCENT)
    d.line(s(32, 48, 32, 30), fill=WHITE, width=4 * SS)
    d.polygon(s(32, 22, 23, 33, 41, 33), fill=WHITE)


def cloud_plain(d):
    cloud(d, WHITE)


def padlock(d):
    d.arc(s(18, 6, 46, 38), 180, 360, fill=WHITE, width=5 * SS)
    d.line(s(20, 22, 20, 30), fill=WHITE, width=5 * SS)
    d.line(s(44, 22, 44, 30), fill=WHITE, width=5 * SS)
    d.rounded_rectangle(s(12, 28, 52, 58), radius=5 * SS, fill=WHITE)
    d.ellipse(s(28, 36, 36, 44), fill=DARK)
    d.rectangle(s(30, 42, 34, 52), fill=DARK)


def check(d):
    d.line(s(10, 34, 26, 50), fill=GREEN, width=7 * SS)
    d.line(s(26, 50, 56, 14), fill=GREEN, width=7 * SS)


def pdf(d):
    # A document with its corner folded and a red band reading "PDF" (the archive action).
    d.polygon(s(12, 4, 42, 4, 54, 16, 54, 60, 12, 60), fill=WHITE)
    d.polygon(s(42, 4, 42, 16, 54, 16), fill=(170, 170, 170, 255))
    d.rectangle(s(6, 30, 48, 50), fill=(200, 40, 40, 255))
    d.text((27 * SS, 40.5 * SS), "PDF", font=ImageFont.truetype(FONT, 15 * SS), fill=WHITE, anchor="mm")


def logo(path, size, text, col):
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, int(h * 0.28))
    d.text((w // 2, h // 2), text, font=font, fill=col, anchor="mm")
    d.line([(w * 0.2, h * 0.72), (w * 0.8, h * 0.72)], fill=col, width=max(2, h // 60))
    img.save(path, optimize=True)


def main():
    out = sys.argv[1]
    icons = os.path.join(out, "icon")
    images = os.path.join(out, "images")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    for name, draw in (("icon-hw", device), ("help", help_icon), ("logout", logout),
                       ("import-icon", lambda d: arrow_box(d, False)),
                       ("cloud-reload", cloud_reload), ("upload", upload), ("validerPetit", check),
                       ("cloud", cloud_plain), ("cadenas", padlock), ("pdf", pdf)):
        img, d = canvas()
        draw(d)
        save(img, os.path.join(icons, name + ".png"))
    logo(os.path.join(images, "KVX_logo_trans2.png"), (640, 240), "CHROMALYNE", ACCENT)
    logo(os.path.join(images, "TOVIK_logo_Blanc_Transparent.png"), (420, 160), "TOVIK", (255, 255, 255, 60))


if __name__ == "__main__":
    main()
