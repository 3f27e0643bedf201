#!/usr/bin/python3
"""Writes the page's shell with its font inside: the Latin-1 letters of a free sans-serif face,
as a WOFF in a data: address, with the face's licence and its vertical metrics beside it, in
place of the @FONT_FACE@ line. The page carries its font so that every browser lays the form out alike.

Usage: inline_font.py PAGE_TEMPLATE FONT.ttf LICENCE.txt OUTPUT
"""

import base64
import io
import sys

from fontTools import subset

template, font_file, licence_file, output = sys.argv[1:5]

options = subset.Options()
options.flavor = "woff"
options.hinting = False
options.layout_features = []
# Every letter at its own advance, with no kerning or ligature, as the output box measures
# and draws its characters one by one.
options.drop_tables += ["GPOS", "GSUB", "GDEF", "MATH", "kern", "FFTM"]
options.name_languages = ["*"]
font = subset.load_font(font_file, options)
subsetter = subset.Subsetter(options)
subsetter.populate(unicodes=list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)))
subsetter.subset(font)
# The face's height as Windows measures a font (its ascent and descent above and below the
# baseline), for the page to work the height of "0" out from; the engines round the
# measured height differently (Firefox to whole pixels above and below the baseline).
os2 = font["OS/2"]
metrics = (f":root {{ --font-ascent: {os2.usWinAscent}; --font-descent: {os2.usWinDescent};"
           f" --font-units: {font['head'].unitsPerEm}; }}")
woff = io.BytesIO()
subset.save_font(font, woff, options)

with open(licence_file, encoding="utf-8") as f:
    licence = f.read().replace("*/", "* /")
face = ("/* The page's font: DejaVu Sans, Latin-1 letters only (others come from the system).\n"
        + licence + "*/\n"
        + "@font-face { font-family: 'DejaVu Sans'; font-weight: normal; font-style: normal;\n"
        + "  src: url(data:font/woff;base64," + base64.b64encode(woff.getvalue()).decode()
        + ") format('woff'); }\n" + metrics)
with open(template, encoding="utf-8") as f:
    page = f.read()
if page.count("@FONT_FACE@") != 1:
    sys.exit(f"{template}: no single @FONT_FACE@ line")
with open(output, "w", encoding="utf-8") as f:
    f.write(page.replace("@FONT_FACE@", face))
