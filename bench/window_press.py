#!/usr/bin/python3
"""The Windows window's Convert press under Wine, seen from outside as a user sees it: the
button is clicked through the X server (XTEST) and the output box's pixels on the screen are
watched until they have stopped changing; the press's time is that of the last change. For
1 KiB (the floor: what the watch itself takes, with next to nothing to convert), 1 MiB and
16 MiB of text, each in three fresh windows: the first press, and the later ones. The text is
pasted with Ctrl+V from the X clipboard, as a user brings a long text, or set by another
program, as a script fills in a form (window_probe.exe filltext: in pieces, as Wine cannot
bring megabytes over in one WM_SETTEXT); either way the input box's length is checked before
the first press. Before each press the output box is scrolled to its end, so that the press,
which shows the new output from its start, changes what is on the screen, and the focus is
given back to the input box. Prints each figure beside its floor, as ratios. Runs on an X
display with a window manager (on_desktop.sh gives one).

Usage: window_press.py PROGRAM.exe WINDOW_PROBE.exe
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import storm  # noqa: E402

PROGRAM, PROBE = sys.argv[1:3]
WAYS = ("pasted", "script")
LINE = "Hello, w\u00f6rld \u20ac 0123456789 the quick brown fox\n"
SIZES = (("1 KiB", 1024), ("1 MiB", 1024 * 1024), ("16 MiB", 16 * 1024 * 1024))
LATER = 4
WINDOWS = 3
# The output has stopped changing once it has held still this long.
STILL = 1.0

screen = display.Display()
root = screen.screen().root


def grab(rect):
    x, y, width, height = map(int, rect)
    return root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data


def settle(rect, since, limit=60):
    """The time after since of the rect's last change, once it has held still; None where it
    never changed."""
    current = grab(rect)
    last = None
    deadline = since + limit
    while time.monotonic() < deadline:
        now = grab(rect)
        stamp = time.monotonic()
        if now != current:
            current = now
            last = stamp
        elif stamp - (last or since) > STILL:
            break
    return None if last is None else last - since


def centre(rect):
    x, y, width, height = rect
    return int(x + width / 2), int(y + height / 2)


def click(rect):
    x, y = centre(rect)
    xtest.fake_input(screen, X.MotionNotify, x=x, y=y)
    screen.sync()
    time.sleep(0.3)  # the pointer at rest on the control, as a user's is before a click
    start = time.monotonic()
    xtest.fake_input(screen, X.ButtonPress, 1)
    xtest.fake_input(screen, X.ButtonRelease, 1)
    screen.sync()
    return start


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_until_idle(pid, limit=600):
    """Waits until the program has used no CPU for two seconds in a row."""
    deadline = time.monotonic() + limit
    quiet = 0
    previous = cpu_ticks(pid)
    while quiet < 4 and time.monotonic() < deadline:
        time.sleep(0.5)
        ticks = cpu_ticks(pid)
        quiet = quiet + 1 if ticks - previous <= 1 else 0
        previous = ticks
    if quiet < 4:
        raise storm.Failure("the window did not settle")


def input_length():
    probe = subprocess.run(["wine", PROBE, "textlength"], capture_output=True, text=True)
    return int(probe.stdout) if probe.returncode == 0 else None


def bring(target, pid, way, text, folder):
    """The text into the window's input box, pasted or set by another program; a paste that
    Wine did not bring whole is made again."""
    length = len(text.replace("\n", "\r\n"))
    if way == "pasted":
        clipboard = storm.Clipboard()
        try:
            clipboard.put("clipboard", text.encode())
            click(target.rects["input"])
            for _ in range(3):
                storm.xdotool("key", "ctrl+a", "ctrl+v")
                if storm.wait_for(300, lambda: input_length() == length):
                    wait_until_idle(pid)
                    return
        finally:
            clipboard.close()
        raise storm.Failure(f"three pastes did not bring the text: {input_length()} of {length}")
    path = os.path.join(folder, "text.txt")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace("\n", "\r\n"))
    probe = subprocess.run(["wine", PROBE, "filltext", "Z:" + path.replace("/", "\\")],
                           capture_output=True, text=True)
    wait_until_idle(pid)
    if probe.returncode != 0 or input_length() != length:
        raise storm.Failure(f"the probe could not set the text: {probe.stderr[-500:]}")


def presses(way, text):
    """The first press in a fresh window holding text, and the later ones (ms)."""
    keep = tempfile.mkdtemp()
    target = storm.Wine(PROGRAM, None, None, keep)
    try:
        target.start()
        pid = int(subprocess.run(["xdotool", "getwindowpid", target.window],
                                 capture_output=True, text=True, check=True).stdout)
        bring(target, pid, way, text, keep)
        times = []
        for _ in range(1 + LATER):
            # The output box to its end (nothing to scroll before the first press), then the
            # focus back in the input box, where the output box's caret does not blink.
            click(target.rects["output"])
            storm.xdotool("key", "ctrl+End")
            click(target.rects["input"])
            settle(target.rects["output"], time.monotonic())
            wait_until_idle(pid)
            shown = settle(target.rects["output"], click(target.rects["button"]))
            if shown is None:
                raise storm.Failure("the press changed nothing on the screen")
            times.append(shown * 1000)
        return times[0], times[1:]
    finally:
        target.stop()
        shutil.rmtree(keep, ignore_errors=True)
        subprocess.run(["wineserver", "-k"], check=False)


def main():
    rows = []
    for label, size in SIZES:
        count = max(1, size // len(LINE.replace("\n", "\r\n").encode()))
        for way in WAYS:
            # A window's first press happens once: each of these in a fresh one.
            runs = [presses(way, LINE * count) for _ in range(WINDOWS)]
            firsts = sorted(first for first, _ in runs)
            later = sorted(time for _, times in runs for time in times)
            rows.append((label, way, firsts, later))
            print(f"  measured {label} {way}", file=sys.stderr, flush=True)
    floor = rows[0][3][0]
    print(f"From the click to the output shown (ms), as fastest/median; the first "
          f"press of {WINDOWS} fresh windows, and their {LATER} later presses each")
    print(f"{'input':>7} {'text':>6} {'first':>17} {'later':>17}")
    for label, way, firsts, later in rows:
        print(f"{label:>7} {way:>6} {firsts[0]:8.1f}/{statistics.median(firsts):8.1f} "
              f"{later[0]:8.1f}/{statistics.median(later):8.1f}")
    print("Ratios (same run; fastest/median):")
    for label, way, firsts, later in rows:
        print(f"  {label} {way}: first press / fastest later one {firsts[0] / later[0]:.2f}/"
              f"{statistics.median(firsts) / later[0]:.2f} x; fastest later one / the 1 KiB "
              f"floor {later[0] / floor:.2f} x")


if __name__ == "__main__":
    main()
