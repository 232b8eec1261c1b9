#!/usr/bin/python3
"""Draws the icons of the sending dialog: the three channels (cloud, mail, printer), each in
a plain light-grey variant and a "_check" variant in the accent colour, and the validation mark.

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-case/make-send-icons.py src/resources/case
The PNG files are committed; run again only to change the artwork.
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4
ACCENT = (112, 179, 211, 255)
PLAIN = (225, 225, 225, 255)
BG = (93, 93, 93, 255)


def canvas(size=64):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def save(img, path, size=64):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def cloud(d, col):
    d.ellipse(s(10, 26, 30, 46), fill=col)
    d.ellipse(s(20, 16, 44, 40), fill=col)
    d.ellipse(s(34, 24, 54, 44), fill=col)
    d.rectangle(s(20, 34, 44, 46), fill=col)


def mail(d, col):
    d.rectangle(s(8, 16, 56, 48), outline=col, width=3 * SS)
    d.line(s(8, 16, 32, 34), fill=col, width=3 * SS)
    d.line(s(56, 16, 32, 34), fill=col, width=3 * SS)


def printer(d, col):
    d.rectangle(s(18, 8, 46, 22), outline=col, width=3 * SS)
    d.rounded_rectangle(s(8, 22, 56, 44), radius=4 * SS, fill=col)
    d.rectangle(s(18, 36, 46, 56), fill=BG, outline=col, width=3 * SS)
    d.line(s(22, 44, 42, 44), fill=col, width=2 * SS)
    d.line(s(22, 50, 42, 50), fill=col, width=2 * SS)


def check(d, col):
    d.ellipse(s(6, 6, 58, 58), outline=col, width=4 * SS)
    d.line(s(18, 32, 28, 42), fill=col, width=5 * SS)
    d.line(s(28, 42, 46, 22), fill=col, width=5 * SS)


def main(folder):
    for name, draw in (("cloud", cloud), ("mail", mail), ("printer", printer)):
        for suffix, col in (("", PLAIN), ("_check", ACCENT)):
            img, d = canvas()
            draw(d, col)
            save(img, os.path.join(folder, name + suffix + ".png"))
    img, d = canvas()
    check(d, ACCENT)
    save(img, os.path.join(folder, "certidficat.png"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
