#!/usr/bin/python3
"""The page's start against a floor page, in one run: a page with a text box, a button and a
read-only text box and nothing else, served from the same server in the same way. Each is
timed to the moment its button first converts (the page's "text2durvanik-ready" mark; the
floor page marks it once its button has its handler), from the navigation's start and from
the moment the navigation was asked for, in Chromium at 1x, 4x and 6x CPU throttling and in
Firefox ESR and WebKitGTK, the median of 5 fresh loads taken in turn; and audited with
Lighthouse (pinned in bench/web), mobile and desktop, its scores and metrics beside the floor
page's. Prints each figure with its ratio to the floor's. Beside them, the floor page on the
page's own core (see CORE_FLOOR_SCRIPT): how much of the page's start any page on this core
would take, and how much is the page's own.

Usage: web_start.py PAGE_DIR
"""

import functools
import http.server
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import engines  # noqa: E402

PAGE_DIR = sys.argv[1]
LOADS = 5
LIGHTHOUSE = os.path.join(HERE, "web", "node_modules", ".bin", "lighthouse")

FLOOR_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="description" content="A text box, a button and a read-only text box.">
<title>Floor</title>
<link rel="icon" href="data:,">
</head>
<body>
<main>
<h1>Floor</h1>
<textarea id="InputMemo" aria-label="Input text" autofocus></textarea>
<button id="ConvertButton" type="button">Convert</button>
<textarea id="OutputMemo" aria-label="Generated source" readonly></textarea>
</main>
<script>
document.getElementById('ConvertButton').addEventListener('click', () => {
  document.getElementById('OutputMemo').value = document.getElementById('InputMemo').value;
});
performance.mark('text2durvanik-ready');
</script>
</body>
</html>
"""

# The least a page on this core must do before its first press: the floor page that first
# decodes the page's own WebAssembly from its base64, compiles and instantiates it with
# imports that do nothing, and runs none of it. The page's start beyond this is the page's
# own; this beyond the floor page is what the core's size costs.
CORE_FLOOR_SCRIPT = """<script>
const text = atob('%s');
const bytes = new Uint8Array(text.length);
for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
WebAssembly.compile(bytes).then((module) => {
  const imports = {};
  for (const {module: from, name, kind} of WebAssembly.Module.imports(module)) {
    imports[from] = imports[from] || {};
    imports[from][name] = kind === 'function' ? () => 0
        : kind === 'memory' ? new WebAssembly.Memory({initial: 256})
        : kind === 'table' ? new WebAssembly.Table({initial: 0, element: 'anyfunc'})
        : new WebAssembly.Global({value: 'i32', mutable: true}, 0);
  }
  return WebAssembly.instantiate(module, imports);
}).then(() => {
  document.getElementById('ConvertButton').addEventListener('click', () => {
    document.getElementById('OutputMemo').value = document.getElementById('InputMemo').value;
  });
  performance.mark('text2durvanik-ready');
});
</script>"""


def core_floor_page(page):
    """The floor page on the page's core, found in the page by WebAssembly's magic number."""
    with open(page) as f:
        core = re.search(r"AGFzbQ[A-Za-z0-9+/=]*", f.read()).group()
    script_at = FLOOR_PAGE.index("<script>")
    return (FLOOR_PAGE[:script_at] + CORE_FLOOR_SCRIPT % core
            + FLOOR_PAGE[FLOOR_PAGE.index("</script>", script_at) + len("</script>"):])


# The ready mark's time from the navigation's start, and on the wall clock.
READY = """
const mark = performance.getEntriesByName('text2durvanik-ready')[0];
return mark ? [mark.startTime, performance.timeOrigin + mark.startTime] : null;"""


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def time_to_ready(engine, url):
    """From the navigation's start to the ready mark, and from the moment the navigation was
    asked for (as a user's click on a link asks), with the browser's own part in it."""
    asked = time.time() * 1000
    engine.open(url)
    ready = []
    if not engines.wait_for(120, lambda: ready.append(engine.js(READY)) or ready[-1] is not None):
        sys.exit(f"{url} did not become ready in {engine.name}")
    return ready[-1][0], ready[-1][1] - asked


def start_times(engine, urls, throttle=None):
    """The median times to ready of each url, loads taken in turn."""
    if throttle:
        engine.cdp("Emulation.setCPUThrottlingRate", {"rate": throttle})
    times = {url: [] for url in urls}
    for _ in range(LOADS):
        for url in urls:
            times[url].append(time_to_ready(engine, url))
    return {url: [statistics.median(column) for column in zip(*values)]
            for url, values in times.items()}


def lighthouse(url, preset):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.json")
        subprocess.run(
            [LIGHTHOUSE, url, "--quiet", "--output=json", "--output-path=" + report,
             "--chrome-flags=--headless=new --no-sandbox --disable-gpu"]
            + (["--preset=desktop"] if preset == "desktop" else []),
            check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"))
        with open(report) as f:
            result = json.load(f)
    scores = {name: round(100 * c["score"]) for name, c in result["categories"].items()}
    metrics = {name: result["audits"][name]["numericValue"] for name in (
        "first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
        "cumulative-layout-shift", "interactive")}
    return scores, metrics


def ratio(value, floor):
    return f"{value / floor:.2f}x" if floor else "-"


def main():
    # The timed loads are of the page without its service worker, which would answer every
    # load after the first from its cache: each is a first visit, as the floor page's are.
    # Lighthouse, which audits a first visit in a profile of its own, gets the page whole.
    with tempfile.TemporaryDirectory() as page_dir, tempfile.TemporaryDirectory() as floor_dir, \
            engines.serving(functools.partial(QuietFiles, directory=page_dir)) as page_port, \
            engines.serving(functools.partial(QuietFiles, directory=PAGE_DIR)) as whole_port, \
            engines.serving(functools.partial(QuietFiles, directory=floor_dir)) as floor_port:
        for name in os.listdir(PAGE_DIR):
            if name != "sw.js":
                shutil.copy(os.path.join(PAGE_DIR, name), page_dir)
        with open(os.path.join(floor_dir, "index.html"), "w") as f:
            f.write(FLOOR_PAGE)
        with open(os.path.join(floor_dir, "core.html"), "w") as f:
            f.write(core_floor_page(os.path.join(PAGE_DIR, "index.html")))
        page = f"http://127.0.0.1:{page_port}/index.html"
        whole = f"http://127.0.0.1:{whole_port}/index.html"
        floor = f"http://127.0.0.1:{floor_port}/index.html"
        core_floor = f"http://127.0.0.1:{floor_port}/core.html"

        print("To the first press that converts, median of "
              f"{LOADS} loads (ms): from the navigation's start, and from the moment it was "
              "asked for; and the floor page on the page's core, from the navigation's start")
        print(f"{'':24} {'page':>9} {'floor':>9} {'ratio':>7}   {'page':>9} {'floor':>9} "
              f"{'ratio':>7}   {'core':>9} {'/floor':>7} {'page/':>7}")
        runs = [("chromium", engines.Chromium, rate) for rate in (1, 4, 6)]
        runs += [("firefox", engines.Firefox, None), ("webkitgtk", engines.WebKitGTK, None)]
        for name, make, rate in runs:
            engine = make()
            try:
                medians = start_times(engine, [page, floor, core_floor], rate)
            finally:
                engine.quit()
            label = f"{name} {rate}x CPU" if rate else name
            (page_start, page_asked), (floor_start, floor_asked) = medians[page], medians[floor]
            core_start = medians[core_floor][0]
            print(f"{label:24} {page_start:9.1f} {floor_start:9.1f} "
                  f"{ratio(page_start, floor_start):>7}   {page_asked:9.1f} {floor_asked:9.1f} "
                  f"{ratio(page_asked, floor_asked):>7}   {core_start:9.1f} "
                  f"{ratio(core_start, floor_start):>7} {ratio(page_start, core_start):>7}",
                  flush=True)

        for preset in ("mobile", "desktop"):
            page_scores, page_metrics = lighthouse(whole, preset)
            floor_scores, floor_metrics = lighthouse(floor, preset)
            print(f"\nLighthouse, {preset}:")
            for name in page_scores:
                print(f"  {name:26} {page_scores[name]:9} {floor_scores[name]:9}")
            for name in page_metrics:
                print(f"  {name:26} {page_metrics[name]:9.3f} {floor_metrics[name]:9.3f} "
                      f"{ratio(page_metrics[name], floor_metrics[name]):>7}", flush=True)


if __name__ == "__main__":
    main()
