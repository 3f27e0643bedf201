#!/usr/bin/python3
"""Writes the page's shell: the window's caption as its title in place of @TITLE@; its font in
place of the @FONT_FACE@ line, the Latin-1 letters of a free sans-serif face as a WOFF in a
data: address, with the face's licence and its vertical metrics beside it (the page carries
its font so that every browser lays the form out alike); and the page's own script, its files
joined in the order given, in strict mode, in place of @PAGE_SCRIPT@. The script stands in a
script element of its own, before Emscripten's: Emscripten's optimiser would drop its
"use strict" and mangle some of its declarations.

Usage: page_shell.py PAGE_TEMPLATE TITLE FONT.ttf LICENCE.txt OUTPUT SCRIPT...
"""

import base64
import html
import io
import sys

from fontTools import subset

template, title, font_file, licence_file, output = sys.argv[1:6]
scripts = sys.argv[6:]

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
script = "'use strict';\n"
for name in scripts:
    with open(name, encoding="utf-8") as f:
        script += f.read()
if "</script" in script.lower():
    sys.exit("the page's script cannot hold </script")
for marker in ("@FONT_FACE@", "@TITLE@", "@PAGE_SCRIPT@"):
    if page.count(marker) != 1:
        sys.exit(f"{template}: no single {marker}")
page = page.replace("@FONT_FACE@", face).replace("@TITLE@", html.escape(title))
with open(output, "w", encoding="utf-8") as f:
    f.write(page.replace("@PAGE_SCRIPT@", script))
