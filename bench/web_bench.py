#!/usr/bin/python3
"""The page's Convert press in Chromium, against its parts, in one run: for 1 KiB, 1 MiB and
16 MiB of text, each in three fresh browsers (the fastest figure of the three), the text pasted
into the input box with Ctrl+V and, once the page has readied its press (timed too) and a
user's move to the button has passed, the first press and the fastest later one until the
output is shown (the press itself and the paint after it), the page's own encoding of the text
within the press, the engine's encoding of it into memory the script already has
(TextEncoder.encodeInto), WebAssembly ConvertText alone over the same codes, and native
ConvertText over them too; and the page's memory after the first press and after the tenth.
Prints each figure as a ratio to its floor.

Usage: web_bench.py BENCH_PAGE NATIVE_CONVERT_TIMING
"""

import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

PAGE, NATIVE = sys.argv[1:3]
LINE = "Hello, w\u00f6rld \u20ac 0123456789 the quick brown fox\n"
SIZES = (("1 KiB", 1024), ("1 MiB", 1024 * 1024), ("16 MiB", 16 * 1024 * 1024))


def text_of(size):
    # Lines of the kind users paste, cut to about size bytes once encoded.
    count = max(1, size // len(LINE.replace("\n", "\r\n").encode()))
    return LINE * count


# The page readies a text's press once the input box's changes pause: timed, and waited for.
WATCH_READYING = """
const prototype = Module.WebWindow.prototype;
const readyFor = prototype.readyFor;
window.benchReadying = new Promise((resolve) => {
  prototype.readyFor = function (...args) {
    const start = performance.now();
    readyFor.apply(this, args);
    resolve(performance.now() - start);
  };
});
"""

MEASURE = """
const [rounds, done] = arguments;
const input = document.querySelector('#InputMemo');
const button = document.querySelector('#ConvertButton');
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
// The page's own encoding of the text, timed inside the press.
const pageEncodings = [];
let pressing = false;
for (const name of ['encode', 'encodeInto']) {
  const original = TextEncoder.prototype[name];
  TextEncoder.prototype[name] = function (...args) {
    const start = performance.now();
    const result = original.apply(this, args);
    if (pressing) {
      pageEncodings.push(performance.now() - start);
    }
    return result;
  };
}
const encoder = new TextEncoder();
let codes = null;
let scratch = null;
const heaps = [];
(async () => {
  const readying = await window.benchReadying;
  // The text area lays the new text out in the next frames, as after a paste: not the press's.
  for (let i = 0; i < 2; ++i) {
    await new Promise((resolve) => frame(resolve));
  }
  // A user's move from the text to the button, during which the engine finishes the work
  // the readying started (with none, the first press of 16 MiB took 1.3-2.9 times a later one).
  await new Promise((resolve) => setTimeout(resolve, 1000));
  for (let round = 0; round < rounds; ++round) {
    const paint = new Promise((resolve) => { painted = resolve; });
    const start = performance.now();
    pressing = true;
    button.click();
    pressing = false;
    const press = performance.now() - start;
    presses.push(press + await paint);
    heaps.push(Module.HEAPU8.length);
    // The floor: the engine's own encoding of the text into memory it already has.
    scratch = scratch || new Uint8Array(encoder.encode(input.value).length);
    const encodeStart = performance.now();
    encoder.encodeInto(input.value, scratch);
    encodings.push(performance.now() - encodeStart);
  }
  // ConvertText alone over the codes the press converted: the line breaks as CR LF.
  codes = encoder.encode(input.value.replace(/\\n/g, '\\r\\n'));
  const at = Module.benchInput(codes.length);
  Module.HEAPU8.set(codes, at);
  done({readying, first: presses[0], press: Math.min(...presses.slice(1)),
        encode: Math.min(...encodings), pageEncode: Math.min(...pageEncodings.slice(1)),
        convert: Module.benchConvertText(), bytes: codes.length,
        heapAfterOne: heaps[0], heapAfterAll: heaps[heaps.length - 1], rounds});
})();
"""


def measure(text):
    # A fresh browser for each size: the engine shares a page's compiled code with the next
    # page of the same browser, which a user's first press does not have.
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=800,600",
                     "--disable-dev-shm-usage"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    try:
        driver.get("file://" + PAGE)
        for _ in range(200):
            if driver.execute_script("return document.body.dataset.ready") == "true":
                break
            time.sleep(0.05)
        # Pasted with Ctrl+V from the clipboard, as a user brings a long text: a text set by
        # script leaves the text area in another state, in which the press was quicker.
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        driver.execute_async_script(
            "navigator.clipboard.writeText(arguments[0]).then(arguments[1])", text)
        driver.execute_script(WATCH_READYING)
        (ActionChains(driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL)
         .perform())
        for _ in range(6000):
            if driver.execute_script(
                    "return document.querySelector('#InputMemo').value.length") == len(text):
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("the paste did not arrive")
        return driver.execute_async_script(MEASURE, 10)
    finally:
        driver.quit()


def main():
    rows = []
    for label, size in SIZES:
        text = text_of(size)
        # Each figure the fastest of three browsers: a page's first press happens once.
        runs = [measure(text) for _ in range(3)]
        page = {key: min(run[key] for run in runs) for key in runs[0]}
        with tempfile.NamedTemporaryFile() as codes:
            codes.write(text.replace("\n", "\r\n").encode())
            codes.flush()
            native = float(subprocess.run([NATIVE, codes.name], stdout=subprocess.PIPE,
                                          check=True, text=True).stdout)
        rows.append((label, page, native))

    print(f"{'input':>8} {'bytes':>10} {'ready ms':>10} {'first ms':>10} {'press ms':>10} {'page enc ms':>11} "
          f"{'encode ms':>10} {'wasm ms':>10} {'native ms':>10} {'heap MB 1st':>12} "
          f"{'heap MB last':>12}")
    for label, page, native in rows:
        print(f"{label:>8} {page['bytes']:>10} {page['readying']:>10.3f} {page['first']:>10.3f} {page['press']:>10.3f} "
              f"{page['pageEncode']:>11.3f} {page['encode']:>10.3f} {page['convert']:>10.4f} "
              f"{native:>10.4f} "
              f"{page['heapAfterOne'] / 1e6:>12.1f} {page['heapAfterAll'] / 1e6:>12.1f}")
    print("Ratios (time of the figure / time of its floor, same run):")
    for label, page, native in rows:
        if page['encode'] > 0:  # 1 KiB is below the timer's resolution
            print(f"  the page's encoding / encodeInto into a buffer of its own, {label}: "
                  f"{page['pageEncode'] / page['encode']:.2f} x")
        print(f"  press to shown / WebAssembly ConvertText alone, {label}: "
              f"{page['press'] / page['convert']:.2f} x")
        print(f"  WebAssembly ConvertText / native ConvertText, {label}: "
              f"{page['convert'] / native:.2f} x")
        print(f"  press to shown / (encoding + WebAssembly ConvertText), {label}: "
              f"{page['press'] / (page['encode'] + page['convert']):.2f} x")
        print(f"  first press / a later press, {label}: {page['first'] / page['press']:.2f} x")
        print(f"  heap after {page['rounds']} presses / after one, {label}: "
              f"{page['heapAfterAll'] / page['heapAfterOne']:.2f} x")


if __name__ == "__main__":
    main()
