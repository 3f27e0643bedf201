#!/usr/bin/python3
"""The page's Convert press in Chromium, Firefox and WebKitGTK, against its parts, in one run:
for 1 MiB and 16 MiB of text, each brought two ways (pasted with Ctrl+V from the X
clipboard, as a user brings a long text, and set by script with an input event, as a page
would), each in three fresh browsers. Once a user's move to the button has passed, the first
press and the fastest later one are timed until the output is shown (the press itself and the
paint after it), with the page's own encoding of the text within the press, the engine's
encoding of it into memory the script already has (TextEncoder.encodeInto; its first such
encoding, into memory never written, is the floor of the first press), WebAssembly
ConvertText alone over the same codes, native ConvertText over them too, and the page's memory
after the first press and after the tenth. Prints each figure as a ratio to its floor. Runs on
an X display with a window manager (on_desktop.sh gives one).

Usage: web_bench.py BENCH_PAGE NATIVE_CONVERT_TIMING [ENGINE ...]
"""

import os
import statistics
import subprocess
import sys
import tempfile

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path[:0] = [os.path.join(TESTS, "web"), TESTS]
import engines  # noqa: E402
import storm  # noqa: E402

PAGE, NATIVE = sys.argv[1:3]
ENGINES = sys.argv[3:] or ["chromium", "firefox", "webkitgtk"]
LINE = "Hello, w\u00f6rld \u20ac 0123456789 the quick brown fox\n"
SIZES = (("1 MiB", 1024 * 1024), ("16 MiB", 16 * 1024 * 1024))
WAYS = ("pasted", "script")
BROWSERS = 3
ROUNDS = 10


def count_of(size):
    # Lines of the kind users paste, cut to about size bytes once encoded.
    return max(1, size // len(LINE.replace("\n", "\r\n").encode()))


# Set by script: the text made in the page, so that no driver carries it.
SET_BY_SCRIPT = """
const input = document.querySelector('#InputMemo');
input.value = %s.repeat(%d);
input.dispatchEvent(new Event('input', {bubbles: true}));
"""

MEASURE = """
const rounds = %d;
const input = document.querySelector('#InputMemo');
const button = document.querySelector('#ConvertButton');
// The paint the press asks for runs in the next animation frame: timed there.
const frame = window.requestAnimationFrame.bind(window);
let painted = null;
window.requestAnimationFrame = (callback) => frame((t) => {
  const start = performance.now();
  callback(t);
  if (painted) {
    painted(performance.now() - start);
    painted = null;
  }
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
let scratch = null;
const heaps = [];
(async () => {
  // The text area lays the new text out in the next frames, as after a paste: not the press's.
  for (let i = 0; i < 2; ++i) {
    await new Promise((resolve) => frame(resolve));
  }
  // A user's move from the text to the button.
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
    // The floor: the engine's own encoding of the text into memory it already has. Its first
    // round writes into memory never written before, as the page's first press does: the floor
    // of the first press against a later one.
    scratch = scratch || new Uint8Array(encoder.encode(input.value).length);
    const encodeStart = performance.now();
    encoder.encodeInto(input.value, scratch);
    encodings.push(performance.now() - encodeStart);
  }
  // ConvertText alone over the codes the press converted: the line breaks as CR LF.
  const codes = encoder.encode(input.value.replace(/\\n/g, '\\r\\n'));
  const at = Module.benchInput(codes.length);
  Module.HEAPU8.set(codes, at);
  done({first: presses[0], press: Math.min(...presses.slice(1)),
        encode: Math.min(...encodings.slice(1)), encodeFirst: encodings[0],
        pageEncode: Math.min(...pageEncodings.slice(1)),
        convert: Module.benchConvertText(), bytes: codes.length,
        heapAfterOne: heaps[0], heapAfterAll: heaps[heaps.length - 1]});
})();
""" % ROUNDS


def paste_from_x_clipboard(engine, clipboard, text):
    clipboard.put("clipboard", text.encode())
    engine.x_click(*engine.js("""
        const box = document.querySelector('#InputMemo').getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];"""))
    subprocess.run(["xdotool", "key", "ctrl+v"], check=True)


# Firefox's clock, which counts whole milliseconds by default, counting as the others' do.
OPTIONS = {"chromium": {"headless": False},
           "firefox": {"headless": False,
                       "prefs": [("privacy.reduceTimerPrecision", "false")]},
           "webkitgtk": {}}


def measure(name, way, count):
    engine = engines.ENGINES[name](**OPTIONS[name])
    clipboard = storm.Clipboard()
    try:
        engine.open("file://" + PAGE)
        if not engine.wait_until("return document.body.dataset.ready === 'true'", 120):
            raise RuntimeError(f"{name}: the page did not start")
        if way == "pasted":
            paste_from_x_clipboard(engine, clipboard, LINE * count)
        else:
            engine.js(SET_BY_SCRIPT % (repr(LINE).replace("'", '"'), count))
        length = len(LINE) * count
        if not engine.wait_until(
                f"return document.querySelector('#InputMemo').value.length === {length}", 300):
            raise RuntimeError(f"{name}: the text did not arrive ({way})")
        return engine.js_async(MEASURE)
    finally:
        clipboard.close()
        engine.quit()


def main():
    rows = []
    for label, size in SIZES:
        count = count_of(size)
        with tempfile.NamedTemporaryFile() as codes:
            codes.write((LINE * count).replace("\n", "\r\n").encode())
            codes.flush()
            native = float(subprocess.run([NATIVE, codes.name], stdout=subprocess.PIPE,
                                          check=True, text=True).stdout)
            for name in ENGINES:
                for way in WAYS:
                    # A page's first press happens once: each in a fresh browser, whose engine
                    # shares no compiled code with an earlier page.
                    runs = [measure(name, way, count) for _ in range(BROWSERS)]
                    rows.append((label, name, way, runs, native))
                    print(f"  measured {label} {name} {way}", file=sys.stderr, flush=True)

    print(f"{'input':>7} {'engine':>9} {'text':>6} {'first ms':>17} {'later ms':>9} "
          f"{'page enc':>9} {'encode':>8} {'wasm ms':>8} {'native':>8} {'heap MB 1st':>11} "
          f"{'heap MB last':>12}")
    for label, name, way, runs, native in rows:
        page = {key: min(run[key] for run in runs) for key in runs[0]}
        firsts = sorted(run["first"] for run in runs)
        print(f"{label:>7} {name:>9} {way:>6} "
              f"{firsts[0]:>8.1f}/{statistics.median(firsts):>8.1f} {page['press']:>9.1f} "
              f"{page['pageEncode']:>9.2f} {page['encode']:>8.2f} {page['convert']:>8.2f} "
              f"{native:>8.3f} {page['heapAfterOne'] / 1e6:>11.1f} "
              f"{page['heapAfterAll'] / 1e6:>12.1f}")
    print(f"Ratios (time of the figure / time of its floor, same run; the first press as the "
          f"fastest/median of {BROWSERS} browsers):")
    for label, name, way, runs, native in rows:
        page = {key: min(run[key] for run in runs) for key in runs[0]}
        if min(page["press"], page["encode"], page["convert"], native) <= 0:
            print(f"  {label} {name}, {way}: below the clock's resolution")
            continue
        first = statistics.median(run["first"] for run in runs)
        print(f"  {label} {name}, {way}: first press / a later press "
              f"{page['first'] / page['press']:.2f}/{first / page['press']:.2f} x "
              f"(the engine's first encodeInto, into new memory / a later one "
              f"{page['encodeFirst'] / page['encode']:.2f} x); "
              f"press / (encodeInto + WebAssembly ConvertText) "
              f"{page['press'] / (page['encode'] + page['convert']):.2f} x; "
              f"WebAssembly / native ConvertText {page['convert'] / native:.2f} x; "
              f"heap after {ROUNDS} presses / after one "
              f"{page['heapAfterAll'] / page['heapAfterOne']:.2f} x")


if __name__ == "__main__":
    main()
