#!/usr/bin/env python3
"""Draws the animated "loading" picture of the download dialog (src/services/icon/loadinfGif.gif):
twelve dots on a circle, the bright one turning clockwise, in the accent colour rgb(4,174,209)
on the dialogs' grey rgb(93,93,93). Usage: tools/make-loading-gif.py <output.gif>"""
import math
import sys

from PIL import Image, ImageDraw

SIZE, DOTS, RADIUS, DOT = 64, 12, 24, 4
BG, ACCENT = (93, 93, 93), (4, 174, 209)


def frame(step):
    img = Image.new("RGB", (SIZE, SIZE), BG)
    d = ImageDraw.Draw(img)
    for i in range(DOTS):
        age = (step - i) % DOTS
        t = max(0.0, 1.0 - age / 6.0)  # the last six dots fade out behind the bright one
        col = tuple(int(b + (a - b) * t) for a, b in zip(ACCENT, BG))
        ang = 2 * math.pi * i / DOTS - math.pi / 2
        x, y = SIZE / 2 + RADIUS * math.cos(ang), SIZE / 2 + RADIUS * math.sin(ang)
        d.ellipse((x - DOT, y - DOT, x + DOT, y + DOT), fill=col)
    return img


frames = [frame(s) for s in range(DOTS)]
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=80, loop=0)
