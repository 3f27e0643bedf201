#!/usr/bin/python3
"""The page's Convert press in Chromium, against its parts, in one run: for 1 KiB, 1 MiB and
16 MiB of text, the press until the output is shown (the press itself and the paint after it),
encoding the text as the page does, and WebAssembly ConvertText alone over the same codes, and
native ConvertText over them too. Prints each figure as a ratio to its floor.

Usage: web_bench.py BENCH_PAGE NATIVE_CONVERT_TIMING
"""

import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PAGE, NATIVE = sys.argv[1:3]
LINE = "Hello, w\u00f6rld \u20ac 0123456789 the quick brown fox\n"
SIZES = (("1 KiB", 1024), ("1 MiB", 1024 * 1024), ("16 MiB", 16 * 1024 * 1024))


def text_of(size):
    # Lines of the kind users paste, cut to about size bytes once encoded.
    count = max(1, size // len(LINE.replace("\n", "\r\n").encode()))
    return LINE * count


MEASURE = """
const [text, rounds, done] = arguments;
const input = document.querySelector('#InputMemo');
const button = document.querySelector('#ConvertButton');
input.value = text;
// The paint the press asks for runs in the next animation frame: timed there.
const frame = window.requestAnimationFrame.bind(window);
let painted = null;
window.requestAnimationFrame = (callback) => frame((t) => {
  const start = performance.now();
  callback(t);
  painted(performance.now() - start);
});
const presses = [];
const encodings = [];
const encoder = new TextEncoder();
let codes = null;
(async () => {
  for (let round = 0; round < rounds; ++round) {
    const paint = new Promise((resolve) => { painted = resolve; });
    const start = performance.now();
    button.click();
    const press = performance.now() - start;
    presses.push(press + await paint);
    const encodeStart = performance.now();
    codes = encoder.encode(input.value);
    encodings.push(performance.now() - encodeStart);
  }
  // ConvertText alone over the codes the press converted: the line breaks as CR LF.
  codes = encoder.encode(input.value.replace(/\\n/g, '\\r\\n'));
  const at = Module.benchInput(codes.length);
  Module.HEAPU8.set(codes, at);
  done({press: Math.min(...presses), encode: Math.min(...encodings),
        convert: Module.benchConvertText(), bytes: codes.length});
})();
"""


def main():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=800,600",
                     "--disable-dev-shm-usage"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    rows = []
    try:
        driver.get("file://" + PAGE)
        for _ in range(200):
            if driver.execute_script("return document.body.dataset.ready") == "true":
                break
            time.sleep(0.05)
        for label, size in SIZES:
            text = text_of(size)
            page = driver.execute_async_script(MEASURE, text, 5 if size < 16 << 20 else 3)
            with tempfile.NamedTemporaryFile() as codes:
                codes.write(text.replace("\n", "\r\n").encode())
                codes.flush()
                native = float(subprocess.run([NATIVE, codes.name], stdout=subprocess.PIPE,
                                              check=True, text=True).stdout)
            rows.append((label, page, native))
    finally:
        driver.quit()

    print(f"{'input':>8} {'bytes':>10} {'press ms':>10} {'encode ms':>10} "
          f"{'wasm ms':>10} {'native ms':>10}")
    for label, page, native in rows:
        print(f"{label:>8} {page['bytes']:>10} {page['press']:>10.3f} {page['encode']:>10.3f} "
              f"{page['convert']:>10.4f} {native:>10.4f}")
    print("Ratios (time of the figure / time of its floor, same run):")
    for label, page, native in rows:
        print(f"  press to shown / WebAssembly ConvertText alone, {label}: "
              f"{page['press'] / page['convert']:.2f} x")
        print(f"  WebAssembly ConvertText / native ConvertText, {label}: "
              f"{page['convert'] / native:.2f} x")
        print(f"  press to shown / (encoding + WebAssembly ConvertText), {label}: "
              f"{page['press'] / (page['encode'] + page['convert']):.2f} x")


if __name__ == "__main__":
    main()
