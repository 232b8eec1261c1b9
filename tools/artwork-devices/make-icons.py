#!/usr/bin/env python3
"""Draws the device icons of the device picker and the device memory dialog: the hand-held
device alone, with a USB plug and with Wi-Fi waves, and the shade guide of the guide choice.
(The window icon of the damaged-data question, "Chromalyne_logo.ico", is one of the shared
widgets' icons: tools/artwork-widgets.)

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-devices/make-icons.py src/devices/icon
The files are committed; run again only to change the artwork.
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4
ACCENT = (112, 179, 211, 255)
CYAN = (4, 174, 209, 255)
WHITE = (255, 255, 255, 255)
DARK = (40, 40, 40, 255)


def canvas(size):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def device(d, ox=0, oy=0, scale=1.0):
    """The hand-held device: a body with a measuring tip and a screen."""
    def t(*v):
        return s(*[ox + x * scale if i % 2 == 0 else oy + x * scale for i, x in enumerate(v)])
    d.rounded_rectangle(t(10, 14, 40, 58), radius=int(6 * SS * scale), fill=ACCENT, outline=WHITE,
                        width=max(1, int(2 * SS * scale)))
    d.rectangle(t(15, 20, 35, 36), fill=DARK)
    d.polygon(t(18, 14, 32, 14, 28, 4, 22, 4), fill=WHITE)
    d.ellipse(t(21, 42, 29, 50), fill=WHITE)


def save(img, path, size):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def hw(path, size=64):
    img, d = canvas(size)
    device(d, 7, 0)
    save(img, path, size)


def hw_usb(path, size=80):
    img, d = canvas(64)
    device(d, 0, 0)
    # A USB trident on the right.
    d.line(s(52, 58, 52, 24), fill=CYAN, width=3 * SS)
    d.polygon(s(46, 26, 58, 26, 52, 16), fill=CYAN)
    d.line(s(52, 46, 44, 38, 44, 34), fill=CYAN, width=3 * SS)
    d.rectangle(s(41, 30, 47, 35), fill=CYAN)
    d.line(s(52, 42, 60, 34, 60, 31), fill=CYAN, width=3 * SS)
    d.ellipse(s(57, 26, 63, 32), fill=CYAN)
    save(img.resize((size * SS, size * SS)), path, size)


def hw_wifi(path, size=80):
    img, d = canvas(64)
    device(d, 0, 0)
    for r in (6, 12, 18):
        d.arc(s(50 - r, 40 - r, 50 + r, 40 + r), start=225, end=315, fill=CYAN, width=3 * SS)
    d.ellipse(s(47, 37, 53, 43), fill=CYAN)
    save(img.resize((size * SS, size * SS)), path, size)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/devices/icon"
    os.makedirs(out, exist_ok=True)
    hw(os.path.join(out, "icon-hw.png"))
    hw_usb(os.path.join(out, "icon-hw-USB.png"))
    hw_wifi(os.path.join(out, "icon-hw-WIFI.png"))


if __name__ == "__main__":
    main()
