#!/usr/bin/python3
"""Writes the page's shell: the window's caption as its title and its heading in place of
@TITLE@; its font in
place of the @FONT_FACE@ line, the Latin-1 letters of a free sans-serif face as a WOFF in a
data: address, with the face's licence and its vertical metrics beside it (the page carries
its font so that every browser lays the form out alike); and the page's own script, its files
joined in the order given, in strict mode, in place of @PAGE_SCRIPT@, after the notices of the
run-time the page is built with. The script stands in a script element of its own, before
Emscripten's: Emscripten's optimiser would drop its "use strict" and mangle some of its
declarations. Also writes the notices file that goes beside the page: the face's licence and
the run-time's notices.

The form's figures come from the window's own rules, through FIGURES_COMMAND (the
page's form program, given the face's ascent, descent and units per em): its style for the
first frame in place of @FORM_STYLE@, each control's caption in place of @CAPTION:NAME@, and
its names for assistive technology (its caption, its access key, its accessible name) in
place of @NAMES:NAME@.

Usage: page_shell.py PAGE_TEMPLATE TITLE FONT.ttf RUNTIME_NOTICES.txt OUTPUT NOTICES_OUTPUT
       --scripts SCRIPT... --figures FIGURES_COMMAND...
"""

import base64
import html
import io
import json
import subprocess
import sys

from fontTools import subset

template, title, font_file, runtime_file, output, notices_output = sys.argv[1:7]
rest = sys.argv[7:]
if rest[:1] != ["--scripts"] or "--figures" not in rest:
    sys.exit(__doc__)
scripts = rest[1:rest.index("--figures")]
figures_command = rest[rest.index("--figures") + 1:]

options = subset.Options()
options.flavor = "woff"
options.hinting = False
options.layout_features = []
# Every letter at its own advance, with no kerning or ligature, as the output box measures
# and draws its characters one by one.
options.drop_tables += ["GPOS", "GSUB", "GDEF", "MATH", "kern", "FFTM"]
options.name_languages = ["*"]
font = subset.load_font(font_file, options)
# The face's own record of its copyright holders and its licence, in English, which the
# subset does not keep: every holder is named where the face goes.
face_licence = "\n\n".join(font["name"].getName(name_id, 3, 1, 0x409).toUnicode().strip()
                             for name_id in (0, 13)) + "\n"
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
figures = json.loads(subprocess.run(
    figures_command + [str(os2.usWinAscent), str(os2.usWinDescent), str(font["head"].unitsPerEm)],
    check=True, stdout=subprocess.PIPE, text=True).stdout)

with open(runtime_file, encoding="utf-8") as f:
    runtime_notices = f.read()
face = ("/* The page's font: DejaVu Sans, Latin-1 letters only (others come from the system).\n"
        + face_licence.replace("*/", "* /") + "*/\n"
        + "@font-face { font-family: 'DejaVu Sans'; font-weight: normal; font-style: normal;\n"
        + "  src: url(data:font/woff;base64," + base64.b64encode(woff.getvalue()).decode()
        + ") format('woff'); }\n" + metrics)
with open(template, encoding="utf-8") as f:
    page = f.read()
script = "/*\n" + runtime_notices.replace("*/", "* /") + "*/\n'use strict';\n"
for name in scripts:
    with open(name, encoding="utf-8") as f:
        script += f.read()
if "</script" in script.lower():
    sys.exit("the page's script cannot hold </script")
for marker in ("@FONT_FACE@", "@FORM_STYLE@", "@PAGE_SCRIPT@"):
    if page.count(marker) != 1:
        sys.exit(f"{template}: no single {marker}")
# The caption is the page's title and its heading.
if page.count("@TITLE@") == 0:
    sys.exit(f"{template}: no @TITLE@")
page = page.replace("@FONT_FACE@", face).replace("@TITLE@", html.escape(title))
page = page.replace("@FORM_STYLE@", figures["style"])
for control in figures["controls"]:
    caption, key_at = control["caption"], control["keyAt"]
    shown = html.escape(caption)
    if key_at >= 0:
        shown = (html.escape(caption[:key_at]) + "<u>" + html.escape(caption[key_at])
                 + "</u>" + html.escape(caption[key_at + 1:]))
    names = []
    if caption:
        names.append(f'aria-label="{html.escape(caption)}"')
    if control["accessKey"]:
        names.append(f'aria-keyshortcuts="Alt+{html.escape(control["accessKey"].upper())}"')
    if control["accessibleName"]:
        names.append(f'aria-label="{html.escape(control["accessibleName"])}"')
    for marker, text in ((f"@CAPTION:{control['name']}@", shown),
                         (f"@NAMES:{control['name']}@", " ".join(names))):
        if page.count(marker) > 1 or (text and marker not in page):
            sys.exit(f"{template}: no single {marker}")
        page = page.replace(marker, text)
if "@CAPTION:" in page or "@NAMES:" in page:
    sys.exit(f"{template}: a control's marker names no control")
with open(output, "w", encoding="utf-8") as f:
    f.write(page.replace("@PAGE_SCRIPT@", script))
with open(notices_output, "w", encoding="utf-8") as f:
    f.write("Text to DuRvAnIk's page carries parts of other works, with these notices.\n\n"
            "The font, DejaVu Sans (its Latin-1 letters):\n\n" + face_licence
            + "\n\nThe run-time:\n\n" + runtime_notices)
