#!/usr/bin/python3
"""Builds the program's emoji print font from Debian's GNU Unifont (package fonts-unifont).

- "Unifont Emoji": the emoji blocks U+1F000 to U+1FAFF of Unifont Upper (outlines, so that the
  PDF writer can embed them), with every glyph also reachable from the private-use code point
  U+E000 + (code point - U+1F000). Qt 5's PDF writer maps glyphs back to text only inside the
  Basic Multilingual Plane: through the alias it writes the private-use code point, which the
  program then turns back into the emoji (src/common/fonts_pdf.cpp).

Usage: make_emoji_font.py [--unifont FILE] [--ofl-text FILE] [--out DIR]
The output is committed; run this again only to change the font.
"""

import argparse
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

from make_fonts import write_licence

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "resources", "font"))

FAMILY = "Unifont Emoji"
POSTSCRIPT = "UnifontEmoji"
OUTPUT = "UnifontEmoji.otf"
FIRST, LAST = 0x1F000, 0x1FAFF
ALIAS_BASE = 0xE000

# Name records kept from the source: copyright, licence description and licence address.
KEPT_NAME_IDS = {0, 13, 14}


def build(source):
    font = TTFont(source, recalcTimestamp=False)
    opts = subset.Options()
    opts.layout_features = []
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.notdef_outline = True
    opts.glyph_names = True
    opts.hinting = False
    # The source sets an OS/2 range bit that fontTools does not know; the ranges are not used.
    opts.prune_unicode_ranges = False
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=range(FIRST, LAST + 1))
    sub.subset(font)

    cmap = font.getBestCmap()
    aliases = {ALIAS_BASE + (cp - FIRST): glyph for cp, glyph in cmap.items()}
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap.update(aliases)

    name = font["name"]
    name.names = [r for r in name.names if r.nameID in KEPT_NAME_IDS]
    version = font["head"].fontRevision
    records = {
        1: FAMILY,
        2: "Regular",
        3: "%.3f;%s" % (version, POSTSCRIPT),
        4: FAMILY,
        5: "Version %.3f" % version,
        6: POSTSCRIPT,
        10: "The emoji of Unifont Upper, renamed Unifont Emoji, each also at "
            "U+E000 + (code point - U+1F000) for the program's PDF text.",
    }
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [POSTSCRIPT]
        top = cff.topDictIndex[0]
        top.FullName = FAMILY
        top.FamilyName = FAMILY
    return font, len(aliases)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unifont", default="/usr/share/fonts/opentype/unifont/unifont_upper.otf")
    # Debian's copyright file of fonts-unifont names only the GPL; the text of the OFL is the
    # one Debian ships with Lato.
    parser.add_argument("--ofl-text", default="/usr/share/doc/fonts-lato/copyright")
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    font, count = build(args.unifont)
    font.save(os.path.join(args.out, OUTPUT))
    print("wrote", OUTPUT, "with", count, "emoji")
    write_licence(args.unifont, args.ofl_text, os.path.join(args.out, "LICENSE-Unifont-OFL.txt"),
                  "GNU Unifont is offered under two licences: the SIL Open Font License 1.1, and the\n"
                  "GNU GPL version 2 or later with the GNU Font Embedding Exception. UnifontEmoji.otf\n"
                  "in this folder is a Modified Version of Unifont Upper (Debian package fonts-unifont)\n"
                  "under the first of them: renamed \"Unifont Emoji\", subset to its emoji blocks, with\n"
                  "private-use code points added. It remains under this licence.\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
