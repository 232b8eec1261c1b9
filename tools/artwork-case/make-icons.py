#!/usr/bin/python3
"""Draws the icons of the case window (tool column, zone bar, production tab, action column).

Run with a Python that has PIL (Debian's python3-pil):
    /usr/bin/python3 tools/artwork-case/make-icons.py src/resources/case
The PNG files are committed; run again only to change the artwork. Simple flat glyphs: a
plain icon in light grey and its "_check" variant in the accent colour rgb(112,179,211).
"""
import os
import sys

from PIL import Image, ImageDraw

SS = 4
ACCENT = (112, 179, 211, 255)
PLAIN = (225, 225, 225, 255)
DARK = (60, 60, 60, 255)


def canvas(size=64):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def s(*v):
    return [int(round(x * SS)) for x in v]


def save(img, path, size=64):
    img.resize((size, size), Image.LANCZOS).save(path, optimize=True)


def tooth(d, col, box=(16, 6, 48, 58)):
    x0, y0, x1, y1 = box
    d.rounded_rectangle(s(x0, y0, x1, y1), radius=10 * SS, fill=col)


def zones(d, col, n):
    tooth(d, col)
    if n >= 3:
        for y in (23, 40):
            d.line(s(16, y, 48, y), fill=DARK, width=2 * SS)
    if n >= 9:
        for x in (27, 37):
            d.line(s(x, 6, x, 58), fill=DARK, width=2 * SS)
    if n > 9:
        for x in range(18, 48, 6):
            for y in range(8, 58, 6):
                d.rectangle(s(x, y, x + 2, y + 2), fill=DARK)


def camera(d, col):
    d.rounded_rectangle(s(6, 18, 58, 52), radius=6 * SS, fill=col)
    d.rectangle(s(22, 12, 42, 20), fill=col)
    d.ellipse(s(22, 24, 42, 44), fill=DARK)
    d.ellipse(s(27, 29, 37, 39), fill=col)


def translu(d, col):
    tooth(d, col)
    for i, y in enumerate(range(10, 56, 9)):
        g = 60 + i * 30
        d.rectangle(s(20, y, 44, y + 6), fill=(g, g, g, 255))


def blwh(d, col):
    d.ellipse(s(8, 8, 56, 56), outline=col, width=4 * SS)
    d.pieslice(s(8, 8, 56, 56), 90, 270, fill=col)


def measuring(d, col):
    d.polygon(s(6, 44, 44, 6, 58, 20, 20, 58), fill=col)
    for k in range(5):
        x, y = 14 + k * 7, 36 - k * 7
        d.line(s(x, y, x + 5, y + 5), fill=DARK, width=2 * SS)


def ecart(d, col):
    d.rectangle(s(8, 8, 36, 36), outline=col, width=4 * SS)
    d.rectangle(s(28, 28, 56, 56), fill=col)


def teintier(d, col):
    for k in range(5):
        d.rounded_rectangle(s(8 + k * 10, 10 + k * 2, 16 + k * 10, 54), radius=3 * SS, fill=col)


def arrow(d, col):
    d.polygon(s(8, 26, 40, 26, 40, 14, 58, 32, 40, 50, 40, 38, 8, 38), fill=col)


def export_icon(d, col):
    d.rectangle(s(10, 30, 54, 56), outline=col, width=4 * SS)
    d.polygon(s(32, 4, 46, 20, 37, 20, 37, 40, 27, 40, 27, 20, 18, 20), fill=col)


def shade_comment(d, col):
    d.rounded_rectangle(s(6, 8, 58, 44), radius=8 * SS, fill=col)
    d.polygon(s(16, 42, 28, 42, 14, 58), fill=col)
    for y in (18, 26, 34):
        d.line(s(14, y, 50, y), fill=DARK, width=2 * SS)


def photo_delete(d, col):
    d.rectangle(s(6, 14, 50, 48), outline=col, width=4 * SS)
    d.line(s(36, 36, 58, 58), fill=(220, 60, 60, 255), width=5 * SS)
    d.line(s(58, 36, 36, 58), fill=(220, 60, 60, 255), width=5 * SS)


def state(d, col, k):
    d.ellipse(s(6, 6, 58, 58), fill=col)
    d.text((26 * SS, 18 * SS), str(k), fill=DARK)


def exigence(d, col, n):
    zones(d, col, [1, 3, 9][n])


def trans_level(d, col, plus):
    tooth(d, col)
    d.line(s(22, 32, 42, 32), fill=DARK, width=4 * SS)
    if plus:
        d.line(s(32, 22, 32, 42), fill=DARK, width=4 * SS)


def trans_onoff(d, col):
    translu(d, col)
    d.line(s(6, 58, 58, 6), fill=(220, 60, 60, 255), width=4 * SS)


def fiche_commande(d, col):
    d.rectangle(s(12, 4, 52, 60), fill=col)
    for y in (14, 24, 34, 44):
        d.line(s(18, y, 46, y), fill=DARK, width=2 * SS)


def eye(d, col):
    d.ellipse(s(4, 18, 60, 46), outline=col, width=4 * SS)
    d.ellipse(s(22, 22, 42, 42), fill=col)


def colour_space(path):
    """A wheel of hues with a grey lightness axis, the background of the help dialog."""
    import math
    size = 400
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for k in range(360):
        a0, a1 = math.radians(k), math.radians(k + 1)
        r, g, b = [int(127 + 127 * math.cos(math.radians(k) - off)) for off in (0, 2.09, 4.19)]
        d.polygon([(200, 200), (200 + 150 * math.cos(a0), 200 - 60 * math.sin(a0)),
                   (200 + 150 * math.cos(a1), 200 - 60 * math.sin(a1))], fill=(r, g, b, 255))
    d.line((200, 20, 200, 380), fill=(200, 200, 200, 255), width=6)
    img.save(path, optimize=True)


def shade_tool_picture(path):
    """A sketch of the shade-difference page: values, nearest shade, gauges and the delta-E bar."""
    img = Image.new("RGBA", (399, 199), (93, 93, 93, 255))
    d = ImageDraw.Draw(img)
    d.rectangle((120, 10, 260, 40), fill=(230, 220, 120, 255))
    for k in range(3):
        y = 70 + 40 * k
        d.rectangle((10, y, 60, y + 25), fill=(72, 72, 72, 255))
        d.rectangle((100, y + 8, 330, y + 18), fill=(180, 180, 180, 255))
        d.rectangle((210, y + 4, 216, y + 22), fill=(255, 255, 255, 255))
    for k, c in enumerate(((60, 180, 60), (240, 150, 30), (220, 50, 50))):
        d.rectangle((370, 60 + 40 * k, 385, 100 + 40 * k), fill=c + (255,))
    img.save(path, optimize=True)


def logo(path):
    img = Image.new("RGBA", (110, 500), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for k in range(6):
        d.ellipse((15, 20 + k * 78, 95, 100 + k * 78), outline=(112, 179, 211, 255), width=6)
    img.save(path, optimize=True)


def main(out):
    os.makedirs(out, exist_ok=True)
    pairs = {
        "translu": translu, "toolBlWh": blwh, "measuring": measuring, "toolEcartTeinte": ecart,
        "camera": camera, "0zone": lambda d, c: zones(d, c, 1), "2zone": lambda d, c: zones(d, c, 3),
        "5zone": lambda d, c: zones(d, c, 9), "6zone": lambda d, c: zones(d, c, 99),
        "shadeComment": shade_comment,
    }
    for name, fn in pairs.items():
        for suffix, col in (("", PLAIN), ("_check", ACCENT)):
            img, d = canvas()
            fn(d, col)
            save(img, os.path.join(out, name + suffix + ".png"))
    singles = {
        "teintier": teintier, "sendButton": arrow, "export-icon": export_icon, "photo_delete": photo_delete,
"exigenceA": lambda d, c: exigence(d, c, 0), "exigenceB": lambda d, c: exigence(d, c, 1),
        "exigenceC": lambda d, c: exigence(d, c, 2), "trans2": lambda d, c: trans_level(d, c, False),
        "trans3": lambda d, c: trans_level(d, c, True), "trans-OnOff": trans_onoff,
        "fiche_commande": fiche_commande, "oeil": eye, "av0": lambda d, c: state(d, c, 0), "av1": lambda d, c: state(d, c, 1),
    }
    for name, fn in singles.items():
        img, d = canvas()
        fn(d, ACCENT if name.startswith("av") or name == "sendButton" else PLAIN)
        save(img, os.path.join(out, name + ".png"))
    Image.new("RGBA", (8, 8), (0, 0, 0, 0)).save(os.path.join(out, "null.png"))
    logo(os.path.join(out, "KVX_logo_trans2 - flip.png"))
    colour_space(os.path.join(out, "color_space.png"))
    shade_tool_picture(os.path.join(out, "ecart_teinte_info.png"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/resources/case")
