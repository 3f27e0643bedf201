#!/usr/bin/python3
"""Declares the page's content security policy in the linked page, in place of its @POLICY@
line: nothing is allowed but what the page is made of. Its scripts and its style sheet stand
inside the page, so each is allowed by its SHA-256 hash rather than by 'unsafe-inline'; the
core compiles from the page's own bytes ('wasm-unsafe-eval'), never from a string of code; the
font is a data: address; the icon, the manifest and the service worker come from the page's
own folder, which the worker alone fetches from.

Usage: page_policy.py PAGE.html
"""

import base64
import hashlib
import re
import sys

page_file = sys.argv[1]
with open(page_file, encoding="utf-8") as f:
    page = f.read()
if page.count("@POLICY@") != 1:
    sys.exit(f"{page_file}: no single @POLICY@")


def hashes(tag):
    found = re.findall(rf"<{tag}>(.*?)</{tag}>", page, flags=re.DOTALL)
    if re.search(rf"<{tag}\s[^>]*>", page):
        sys.exit(f"{page_file}: a {tag} element with attributes, which this policy does not allow")
    return " ".join("'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()
                    + "'" for text in found)


policy = "; ".join([
    "default-src 'none'",
    f"script-src {hashes('script')} 'wasm-unsafe-eval'",
    f"style-src {hashes('style')}",
    "font-src data:",
    # The core's bytes are asked for at their data: address first; the service worker, where
    # a server sends this policy with it too, fetches the page's own files.
    "connect-src 'self' data:",
    "img-src 'self'",
    "manifest-src 'self'",
    "worker-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
])
meta = f'<meta http-equiv="Content-Security-Policy" content="{policy}">'
with open(page_file, "w", encoding="utf-8") as f:
    f.write(page.replace("@POLICY@", meta))
