#!/usr/bin/python3
"""Draws the background of every printed order page (an A4 page at 300 dpi, 2480 x 3508).

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-case/make-pdf-page.py src/resources/case
The PNG file is committed; run again only to change the artwork. A plain frame, a thin band in
the accent colour above the two address blocks and a rule above the footer, kept in a small
palette so that the file stays small.
"""
import os
import sys

from PIL import Image, ImageDraw

W, H = 2480, 3508
ACCENT = (112, 179, 211)
FRAME = (200, 200, 200)
LIGHT = (238, 242, 245)


def main(folder):
    img = Image.new("RGB", (W, H), (255, 255, 255))
    d = ImageDraw.Draw(img)
    # Page frame.
    d.rounded_rectangle([60, 60, W - 60, H - 60], radius=40, outline=FRAME, width=6)
    # Accent band across the top and the two address panels below it.
    d.rectangle([60, 120, W - 60, 150], fill=ACCENT)
    d.rounded_rectangle([140, 210, 1180, 900], radius=24, fill=LIGHT)
    d.rounded_rectangle([1200, 210, W - 140, 900], radius=24, fill=LIGHT)
    # Rule above the footer.
    d.rectangle([120, 3310, W - 120, 3316], fill=ACCENT)
    img = img.convert("P", palette=Image.ADAPTIVE, colors=16)
    img.save(os.path.join(folder, "PDF_Page.png"), optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
