#!/usr/bin/env python3
"""Draws the window icon of the photo-set picker (a phone).

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-mobile/make-icons.py src/devices/icon
The PNG file is committed; run again only to change the artwork.
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4


def gsm_icon(path, size=64):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = lambda *v: [int(round(x * SS)) for x in v]
    d.rounded_rectangle(s(16, 3, 48, 61), radius=6 * SS, fill=(112, 173, 211, 255),
                        outline=(255, 255, 255, 255), width=2 * SS)
    d.rectangle(s(20, 10, 44, 50), fill=(30, 30, 30, 255))
    d.ellipse(s(29, 53, 35, 59), fill=(255, 255, 255, 255))
    d.rounded_rectangle(s(27, 6, 37, 8), radius=1 * SS, fill=(255, 255, 255, 255))
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/devices/icon"
    os.makedirs(out, exist_ok=True)
    gsm_icon(os.path.join(out, "gsm.png"))


if __name__ == "__main__":
    main()
