#!/usr/bin/python3
"""Builds the program's resource fonts from Debian's Lato (package fonts-lato).

- "Gotham" Bold, Book, Light, Medium: Lato Bold, Regular, Light and Medium with the family
  renamed, subset to the scripts the program writes (Latin, Greek, punctuation, symbols).
- "backwards": Lato Regular with every glyph mirrored left to right inside its advance, for the
  labels of pictures that are mirrored after drawing.

Usage: make_fonts.py [--lato-dir DIR] [--out DIR]
The output is committed; run this again only to change the fonts.
"""

import argparse
import os
import shutil
import sys

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "resources", "font"))

# (Lato source face, output file, style name, weight class)
GOTHAM_FACES = [
    ("Lato-Bold.ttf", "Gotham-Bold.ttf", "Bold", 700),
    ("Lato-Regular.ttf", "Gotham-Book.ttf", "Book", 400),
    ("Lato-Light.ttf", "Gotham-Light.ttf", "Light", 300),
    ("Lato-Medium.ttf", "Gotham-Medium.ttf", "Medium", 500),
]
BACKWARDS_SOURCE = "Lato-Regular.ttf"
BACKWARDS_FILE = "BACKRG.ttf"

# French texts, units and symbols: Latin-1 and Latin Extended-A, Greek (delta, lambda),
# punctuation, currency, letter-like symbols (trade mark), arrows, maths, shapes.
UNICODE_RANGES = [
    (0x0020, 0x017F), (0x0192, 0x0192), (0x0218, 0x021B), (0x02C6, 0x02DD), (0x0370, 0x03FF), (0x2000, 0x206F), (0x20A0, 0x20CF),
    (0x2100, 0x214F), (0x2190, 0x21FF), (0x2200, 0x22FF), (0x25A0, 0x25FF),
]

# Name records kept from the source (copyright, designer, vendor and licence); the others name
# the original family or describe it and are rewritten or dropped.
KEPT_NAME_IDS = {0, 8, 9, 11, 12, 13, 14}


def load_subset(path):
    font = TTFont(path, recalcTimestamp=False)
    opts = subset.Options()
    opts.layout_features = ["*"]
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.name_legacy = True
    opts.glyph_names = True
    opts.notdef_outline = True
    opts.legacy_kern = False
    opts.hinting = True
    sub = subset.Subsetter(opts)
    unicodes = [u for lo, hi in UNICODE_RANGES for u in range(lo, hi + 1)]
    sub.populate(unicodes=unicodes)
    sub.subset(font)
    return font


def rename(font, family, style, weight, description):
    name = font["name"]
    name.names = [r for r in name.names if r.nameID in KEPT_NAME_IDS]
    full = family if style == "Regular" else "%s %s" % (family, style)
    postscript = "%s-%s" % (family, style)
    version = font["head"].fontRevision
    records = {
        1: family,
        2: style if style in ("Regular", "Bold") else "Regular",
        3: "%.3f;%s" % (version, postscript),
        4: full,
        5: "Version %.3f" % version,
        6: postscript,
        10: description,
        16: family,
        17: style,
    }
    if style == "Bold":
        # A face of the style-linked pair: the legacy family name is enough.
        del records[16], records[17]
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    bold = style == "Bold"
    regular = style in ("Regular", "Book", "Light", "Medium") and not bold
    # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular; keep the other bits.
    os2.fsSelection = (os2.fsSelection & ~((1 << 0) | (1 << 5) | (1 << 6))) | (
        (1 << 5) if bold else 0) | ((1 << 6) if regular else 0)
    font["head"].macStyle = 1 if bold else 0


def mirror_glyphs(font):
    """Flips every glyph left to right within its advance box, decomposing composites."""
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    new_glyphs = {}
    for glyph_name in font.getGlyphOrder():
        advance, _ = hmtx[glyph_name]
        rec = DecomposingRecordingPen(glyph_set)
        glyph_set[glyph_name].draw(rec)
        pen = TTGlyphPen(None)
        # x -> advance - x reverses the contour direction; reverse it back so that outer
        # contours stay clockwise as TrueType expects.
        rec.replay(TransformPen(ReverseContourPen(pen), (-1, 0, 0, 1, advance, 0)))
        new_glyphs[glyph_name] = pen.glyph()
    for glyph_name, glyph in new_glyphs.items():
        glyf[glyph_name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[glyph_name]
        hmtx[glyph_name] = (advance, glyph.xMin if glyph.numberOfContours else 0)
    # The hints address the original outlines, and kerning, ligatures and contextual forms
    # assume the original reading order: none of them applies to the mirrored face.
    for tag in ("fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "kern", "GPOS", "GSUB", "GDEF"):
        if tag in font:
            del font[tag]
    if "gasp" in font:
        font["gasp"].gaspRange = {0xFFFF: 0x000A}
    maxp = font["maxp"]
    for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                 "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions"):
        setattr(maxp, attr, 1 if attr == "maxZones" else 0)


def write_licence(font_path, debian_copyright, target, modifications):
    """The font's copyright notice, what was modified, and the text of the SIL Open Font License
    as Debian ships it (the "License: OFL-1.1" stanza of a copyright file)."""
    notice = TTFont(font_path)["name"].getDebugName(0)
    with open(debian_copyright, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = lines.index("License: OFL-1.1")
    body = []
    for line in lines[start + 1:]:
        if not line.startswith(" "):
            break
        text = line[1:]
        body.append("" if text == "." else text)
    with open(target, "w", encoding="utf-8") as f:
        f.write(notice + "\n\n")
        f.write(modifications)
        f.write("SIL OPEN FONT LICENSE Version 1.1\n\n")
        f.write("\n".join(body).rstrip() + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lato-dir", default="/usr/share/fonts/truetype/lato")
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    for source, target, style, weight in GOTHAM_FACES:
        font = load_subset(os.path.join(args.lato_dir, source))
        rename(font, "Gotham", style, weight,
               "Lato %s renamed Gotham and subset for the program's resources." % style)
        font.save(os.path.join(args.out, target))
        print("wrote", target)

    font = load_subset(os.path.join(args.lato_dir, BACKWARDS_SOURCE))
    mirror_glyphs(font)
    rename(font, "backwards", "Regular", 400,
           "Lato Regular with every glyph mirrored left to right, renamed backwards.")
    font.save(os.path.join(args.out, BACKWARDS_FILE))
    print("wrote", BACKWARDS_FILE)

    write_licence(os.path.join(args.lato_dir, BACKWARDS_SOURCE),
                  "/usr/share/doc/fonts-lato/copyright",
                  os.path.join(args.out, "LICENSE-Lato-OFL.txt"),
                  "The fonts of this folder are Modified Versions of Lato (Debian package fonts-lato):\n"
                  "renamed \"Gotham\" and \"backwards\" (the Reserved Font Name is not used),\n"
                  "subset, and for \"backwards\" mirrored. They remain under this licence.\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
