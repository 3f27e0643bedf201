#!/usr/bin/python3
"""A storm of random real events on one of the program's windows: keys, typing, clicks, drags,
wheels, menus and pastes from the real clipboard, sent from outside through the X server
(xdotool, xclip), seeded so that a run can be repeated. Every CHECK steps it checks the window
against the filter: the input box's text copied with its own keys, converted, and the output
box's copy compared with what the filter gives for the same codes (an input box past 1 MiB is
emptied first). The window must stay up all the way and every check must be exact.

Every step is written to FOLDER/steps.jsonl as it is sent. Where a check fails or the window
dies, FOLDER also gets failure.txt (what went wrong and the last steps), a screenshot, and the
program's own record: the core dump and its backtrace, or the live threads' backtraces (the
Linux window), Wine's log with its backtrace (the Windows window), or the browser's log;
--replay FOLDER/steps.jsonl sends the same steps again.

Runs on an X display with a window manager (storm.sh gives both).
Usage: storm.py [--steps N] [--seed S] [--check N] [--keep FOLDER] [--replay STEPS]
                [--patience SECONDS] TARGET...
  TARGET: qt PROGRAM CLI | wine PROGRAM.exe CLI CLIPBOARD_PROBE.exe | web ENGINE PAGE CLI
"""

import argparse
import glob
import json
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

NAME = "Text to DuRvAnIk"

# Pieces of text the storm types and pastes. Left out: the no-break space and the two
# noncharacters U+FDD0 and U+FDD1, which a copy from the Linux input box turns into a space and
# line breaks while the conversion keeps them, so that the check could not tell.
PIECES = [
    "Hello", "world", " ", "  ", "\t", "x", "0123456789", "{}[]<>.,;:!?", "\"'\\`~",
    "\n", "\r\n", "\r", "\n\n\n", "äöüß", "élan", "ÿ", "€", "e\u0301", "a\u0308\u0323",
    "o\u0302\u0303\u0304", "\u2028", "\u2029", "😀", "👍🏽", "👨\u200d👩\u200d👧", "漢字",
    "مرحبا", "שלום", "\u200f", "\u00ad", "\ufeff", "\x01", "\x7f", "\u0085", "\U0001d11e",
]
# The input box is emptied at a check where it holds more codes than this.
LARGEST_INPUT = 1024 * 1024

# What xdotool types as keys: every program reads these from the keyboard map it started with.
TYPED = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_!?()"

# Keys every window takes as a person's; the Tab keys and the Menu key only where they cannot
# reach the browser's own controls.
KEYS = [
    "Left", "Right", "Up", "Down", "Home", "End", "ctrl+Home", "ctrl+End", "ctrl+Left",
    "ctrl+Right", "shift+Left", "shift+Right", "shift+Up", "shift+Down", "shift+Home",
    "shift+End", "ctrl+shift+End", "ctrl+shift+Home", "ctrl+shift+Left", "Prior", "Next",
    "shift+Next", "shift+Prior", "BackSpace", "Delete", "ctrl+BackSpace", "ctrl+Delete",
    "Return", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "shift+Insert", "ctrl+Insert",
    "shift+Delete", "ctrl+z", "ctrl+shift+z", "ctrl+y", "Escape", "alt+c", "Insert",
]
DESKTOP_KEYS = ["Tab", "shift+Tab", "Menu", "shift+F10"]


def run(*command, **options):
    return subprocess.run(command, check=True, **options)


def xdotool(*arguments):
    run("xdotool", *map(str, arguments), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_clipboard(limit=20):
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              timeout=limit).stdout
    except subprocess.TimeoutExpired:
        return None


def wait_for(seconds, condition):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


class Failure(Exception):
    pass


def desktop_state():
    """Which window has the keyboard's focus, which one the window manager has active, and
    every window shown: where a window takes no keys, another may have them."""
    def xdotool_says(*arguments):
        return subprocess.run(["xdotool", *arguments], capture_output=True,
                              text=True).stdout.strip()

    def named(window):
        return f"{window} {xdotool_says('getwindowname', window) if window else ''!r}"
    shown = xdotool_says("search", "--onlyvisible", "--name", "").split()
    return [f"the keyboard's focus: {named(xdotool_says('getwindowfocus', '-f'))}",
            f"the active window: {named(xdotool_says('getactivewindow'))}",
            f"windows shown: {len(shown)}"] + [f"  {named(window)}" for window in shown[:20]]


class Clipboard:
    """The X clipboard or primary selection, owned by xclip for a text of the storm's."""

    def __init__(self):
        self.owners = []

    def offer(self, selection, data):
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        owner.stdin.write(data)
        owner.stdin.close()
        self.owners.append(owner)
        return owner

    def put(self, selection, data):
        """Waits until the selection holds the data. A busy window may still be ending an
        earlier step, a drag that selected in the output box, and take the primary selection
        just after xclip did: xclip then ends, and the data is offered again, as a user would
        copy again."""
        self.owners = [owner for owner in self.owners if owner.poll() is None]
        owner = self.offer(selection, data)
        probe = ["xclip", "-o", "-selection", selection]

        read = b""

        def held():
            nonlocal owner, read
            read = subprocess.run(probe, capture_output=True, timeout=20).stdout
            if read == data:
                return True
            if owner.poll() is not None:
                owner = self.offer(selection, data)
            return False
        if not wait_for(30, held):
            raise Failure(f"xclip did not take the {selection} selection: it held {read[:80]!r}")

    def close(self):
        for owner in self.owners:
            owner.kill()


class Target:
    """A window on the display: its controls' places on the screen, how its input's codes
    are had from a copy, and what it leaves behind when it dies."""

    keys = KEYS + DESKTOP_KEYS
    typed = TYPED + "äöü€"
    # Controls a right click may open a menu on.
    menus = ("input", "button", "output")

    def __init__(self, cli, keep):
        self.cli = cli
        self.keep = keep

    def place(self, window, controls):
        """The client area's place on the screen, and the controls by the window's layout
        (figures at the design size, 312 by 192, scaled to the client's width)."""
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True,
                              text=True).stdout
        values = {}
        for line in info.splitlines():
            if ":" in line:
                name, value = line.split(":", 1)
                values[name.strip()] = value.strip()
        x = int(values["Absolute upper-left X"])
        y = int(values["Absolute upper-left Y"])
        width = int(values["Width"])
        scale = width / 312
        self.rects = {"window": (x, y, width, int(values["Height"]))}
        for name, (left, top, w, h) in controls.items():
            self.rects[name] = (x + left * scale, y + top * scale, w * scale, h * scale)

    def refresh(self):
        """The controls' places again, where the window has moved."""
        self.place(self.window, DESIGN_CONTROLS)

    def activate(self):
        """Gives the window the focus again, and fails where it is no longer shown."""
        if not wait_for(30, lambda: subprocess.run(
                ["xdotool", "windowactivate", "--sync", self.window],
                capture_output=True, timeout=60).returncode == 0):
            raise Failure("the window can no longer be activated")

    def expected(self, codes):
        # The filter of a Windows build runs under Wine.
        command = ["wine", self.cli] if self.cli.endswith(".exe") else [self.cli]
        return subprocess.run(command, input=codes, capture_output=True, check=True).stdout

    def output_copy(self, copied):
        return copied

    def in_menu(self, keys):
        """The keys to press in the menu a right click opened."""
        return keys

    def read_copy(self):
        """What the clipboard holds, as the window's own system has it."""
        return read_clipboard()

    def put_marker(self, clipboard, marker):
        """A text on the clipboard, as the window's own system has it, that the window's copy
        must replace."""
        clipboard.put("clipboard", marker)

    def wait_for_focus(self, control):
        """Waits until a click has given control the focus, where keys can overtake it."""


DESIGN_CONTROLS = {"input": (8, 8, 297, 49), "button": (8, 64, 297, 25),
                   "output": (8, 96, 297, 89)}


def find_window(seconds=60):
    found = wait_for(seconds, lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{NAME}$"],
        capture_output=True, text=True).stdout.split())
    if not found:
        raise Failure("the window did not appear")
    return found[0]


class Qt(Target):
    # A window still running at a failure is backtraced where it stands.
    traced = True

    def __init__(self, program, cli, keep):
        super().__init__(cli, keep)
        self.program = program

    def start(self):
        def cores():
            resource.setrlimit(resource.RLIMIT_CORE,
                               (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        self.launch([self.program], "program.log", cores)

    def launch(self, command, log, before=None):
        """Starts the program with its output in the folder's log, and waits until the window
        manager has framed its window."""
        self.log = open(os.path.join(self.keep, log), "wb")
        self.process = subprocess.Popen(command, cwd=self.keep, preexec_fn=before,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        window = find_window()
        wait_for(60, lambda: b"= " in subprocess.run(
            ["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True).stdout)
        self.window = window
        self.place(window, DESIGN_CONTROLS)
        xdotool("windowactivate", "--sync", window)

    def alive(self):
        return self.process.poll() is None

    def input_codes(self, copied):
        # A copy has every line break as a line feed; the window converts each as CR LF.
        return copied.replace(b"\n", b"\r\n")

    def record(self):
        status = self.process.poll()
        notes = ["the program still runs" if status is None
                 else f"the program's exit status: {status}"]
        if status is None and self.traced:
            # Where its threads are: a window that takes no keys may be waiting somewhere.
            notes += self.backtrace(["-p", str(self.process.pid)], "threads.txt")
        for core in glob.glob(os.path.join(self.keep, "core*")):
            notes.append(f"core dump: {core}")
            notes += self.backtrace([self.program, core], "backtrace.txt")
        return notes

    def backtrace(self, arguments, name):
        """Every thread's backtrace as gdb gives it for arguments, written to name."""
        if not shutil.which("gdb"):
            return []
        try:
            trace = subprocess.run(["gdb", "-q", "-batch", "-ex", "thread apply all bt",
                                    *arguments], capture_output=True, text=True,
                                   timeout=120).stdout
        except subprocess.TimeoutExpired:
            return ["gdb gave no backtrace in 120 s"]
        with open(os.path.join(self.keep, name), "w") as out:
            out.write(trace)
        return [f"backtraces: {name}"]

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


class Wine(Qt):
    # Wine reads the keyboard map when it starts: only what is on the keys can be typed.
    typed = TYPED
    # Wine's own debugger writes a crash's backtrace to the log; a live one gdb cannot read.
    traced = False

    def __init__(self, program, cli, probe, keep):
        super().__init__(program, cli, keep)
        self.probe = probe

    def start(self):
        # A crash writes its backtrace to the log instead of waiting in a dialog.
        run("wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
            "/t", "REG_DWORD", "/d", "0", "/f", stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.launch(["wine", self.program], "wine.log")

    def alive(self):
        return self.process.poll() is None and subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{NAME}$"],
            capture_output=True).returncode == 0

    # The Windows clipboard itself, read in the ANSI code page (the codes the window
    # converts) and given the marker by the probe. Wine hands it to X and takes X's copies
    # into it, each a moment later: now and then a copy made in a fresh prefix had not reached
    # X minutes after, and a marker put on X had not reached Windows after a minute.
    def read_copy(self):
        try:
            probe = subprocess.run(["wine", self.probe, "codes"], capture_output=True,
                                   timeout=60)
        except subprocess.TimeoutExpired:
            return None
        return probe.stdout if probe.returncode == 0 else None

    def put_marker(self, clipboard, marker):
        # Tried again while another program (Wine's own bridge to X) has the clipboard open.
        def put():
            probe = subprocess.run(["wine", self.probe, "put", marker.decode()],
                                   capture_output=True, text=True, timeout=60)
            self.put_error = probe.stderr
            return probe.returncode == 0 and self.read_copy() == marker
        if not wait_for(60, put):
            raise Failure(f"the probe could not put the marker: {self.put_error}")

    def input_codes(self, copied):
        return copied

    # The copy has CR LF line breaks, and the filter under Wine may write either: both are
    # compared with line feeds alone.
    def output_copy(self, copied):
        return copied.replace(b"\r", b"")

    def expected(self, codes):
        return super().expected(codes).replace(b"\r", b"")

    def record(self):
        notes = super().record()
        notes.append("Wine's log, with the backtrace of a crash: wine.log")
        return notes


class Web(Target):
    keys = KEYS
    # Right clicks on the canvas only: on the output box's scroll bar the browser opens its
    # own menu, whose entries print, save or open the developer tools (WebKitGTK's came up
    # after the page's Escape, and a later Return opened its inspector).
    menus = ("canvas",)

    def __init__(self, engine, page, cli, keep):
        super().__init__(cli, keep)
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
        import engines
        self.engines = engines
        self.engine_name = engine
        self.page = page

    def start(self):
        engines = self.engines
        self.engine = (engines.WebKitGTK() if self.engine_name == "webkitgtk"
                       else engines.ENGINES[self.engine_name](headless=False))
        self.engine.open("file://" + self.page)
        if not self.engine.wait_until("return document.body.dataset.ready === 'true'", 120):
            raise Failure("the page did not start")
        self.engine.activate()
        # A browser can start with the focus in its own address bar, where the first keys
        # open its suggestions over the page and the next click takes one (Firefox then
        # opened a site it suggests in a new tab): as a user would, the storm first clicks
        # the page's empty background, beside the input box (the viewport's far corner can
        # lie past the screen's edge).
        x, y = self.engine.js("""
            const r = document.querySelector('#InputMemo').getBoundingClientRect();
            return [(r.right + innerWidth) / 2, r.top + r.height / 2];""")
        self.engine.x_click(x, y)
        if not self.engine.wait_until("return document.hasFocus()", 30):
            raise Failure("a click on the page did not give it the focus")
        self.window = subprocess.run(
            ["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        self.geometry = self.window_geometry()
        self.locate()

    def window_geometry(self):
        return subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                              capture_output=True, text=True).stdout

    def refresh(self):
        # Firefox's window was once found moved and shrunk by the time of a check, its
        # output box out of sight: it is put back where it started.
        if self.window_geometry() != self.geometry:
            print(f"the browser's window moved: {self.window_geometry().split()}", flush=True)
            values = dict(line.split("=") for line in self.geometry.split())
            xdotool("windowsize", "--sync", self.window, values["WIDTH"], values["HEIGHT"])
            xdotool("windowmove", "--sync", self.window, values["X"], values["Y"])
        self.locate()

    def locate(self):
        """The controls' places on the screen."""
        left, top = self.engine.screen_offset()
        found = self.engine.js("""
            const place = (selector) => {
                const r = document.querySelector(selector).getBoundingClientRect();
                return [r.left, r.top, r.width, r.height];
            };
            return {input: place('#InputMemo'), button: place('#ConvertButton'),
                    output: place('#OutputMemo'), canvas: place('#OutputMemo canvas'),
                    window: [0, 0, innerWidth, innerHeight]};
        """)
        self.rects = {name: (left + x, top + y, width, height)
                      for name, (x, y, width, height) in found.items()}

    def alive(self):
        try:
            return self.engine.js("return document.body.dataset.ready") == "true"
        except Exception:
            return False

    def input_codes(self, copied):
        return copied.replace(b"\n", b"\r\n")

    def wait_for_focus(self, control):
        # WebKitGTK hands a busy page the keys pressed after a click before the click itself
        # (a copy's keys came ahead of the click on the output box, 100 ms after a Convert of
        # 1 MB): the check's keys wait until the click has given the box the focus.
        element = {"input": "#InputMemo", "output": "#OutputMemo .reader"}[control]
        focused = f"return document.activeElement === document.querySelector('{element}')"
        # WebKitGTK can start a drag of the selection only after xdotool has let go of the
        # button, and its drag then waits for a release that already came, its drag image
        # on the screen: the next click ends that drag and does no more (a plain page with
        # a text area does the same). As a user would, the storm clicks again.
        for attempt in range(12):
            if self.engine.wait_until(focused, 5):
                return
            print(f"no focus 5 s after a click on the {control} box: clicked again", flush=True)
            xdotool("click", 1)
        raise Failure(f"a click did not give the {control} box the focus")

    def in_menu(self, keys):
        # Only in the page's own menu.
        opened = self.engine.wait_until("return !document.querySelector('#menu').hidden", 5)
        return keys if opened else ["Escape"]

    def record(self):
        notes = ["the page answers" if self.alive() else "the page does not answer"]
        log = getattr(getattr(self.engine, "driver", None), "get_log", None)
        if log:
            try:
                with open(os.path.join(self.keep, "browser.log"), "w") as out:
                    json.dump(log("browser"), out, indent=1)
                notes.append("the browser's log: browser.log")
            except Exception:
                pass
        return notes

    def stop(self):
        self.engine.quit()


def random_text(rng):
    roll = rng.random()
    if roll < 0.03:
        # A word long enough to make the input box break its lines anywhere.
        return "x" * rng.randint(16_000, 20_000)
    count = rng.randint(1, 8) if roll < 0.8 else rng.randint(20, 400)
    return "".join(rng.choice(PIECES) for _ in range(count))


def random_point(rng, control):
    return {"control": control, "fx": round(rng.random(), 3), "fy": round(rng.random(), 3)}


def random_step(rng, target):
    controls = ("input", "button", "output", "window")
    kind = rng.choices(
        ["key", "type", "click", "drag", "wheel", "paste", "offer", "convert", "menu", "clear"],
        [30, 12, 16, 8, 8, 10, 3, 6, 3, 1])[0]
    if kind == "key":
        return {"kind": kind, "keys": [rng.choice(target.keys) for _ in range(rng.randint(1, 3))]}
    if kind == "type":
        return {"kind": kind,
                "text": "".join(rng.choice(target.typed) for _ in range(rng.randint(1, 12)))}
    if kind == "click":
        return {"kind": kind, "at": random_point(rng, rng.choice(controls)),
                "button": rng.choice([1, 1, 1, 2]), "count": rng.choice([1, 1, 2, 3])}
    if kind == "drag":
        return {"kind": kind, "from": random_point(rng, rng.choice(controls)),
                "to": random_point(rng, rng.choice(controls)), "moves": rng.randint(1, 6)}
    if kind == "wheel":
        return {"kind": kind, "at": random_point(rng, rng.choice(("input", "output"))),
                "button": rng.choice([4, 5, 6, 7]), "count": rng.randint(1, 6)}
    if kind == "paste":
        return {"kind": kind, "text": random_text(rng),
                "into": random_point(rng, rng.choice(("input", "input", "output"))),
                "keys": rng.choice(["ctrl+v", "shift+Insert", "middle"])}
    if kind == "offer":
        return {"kind": kind, "text": random_text(rng)}
    if kind == "convert":
        return {"kind": kind, "by": rng.choice(["alt+c", "click"])}
    if kind == "menu":
        return {"kind": kind, "at": random_point(rng, rng.choice(target.menus)),
                "then": rng.choice(["Escape", "Down", "Down Down Return", "Up Return"])}
    return {"kind": "clear"}


class Storm:
    def __init__(self, target, keep, patience):
        self.patience = patience
        self.target = target
        self.keep = keep
        self.clipboard = Clipboard()
        self.steps = open(os.path.join(keep, "steps.jsonl"), "w")
        self.recent = []
        self.checks = 0
        self.copies = 0

    def point(self, at):
        x, y, width, height = self.target.rects[at["control"]]
        # Kept a pixel inside the control's edges.
        return (round(x + 1 + at["fx"] * max(width - 3, 0)),
                round(y + 1 + at["fy"] * max(height - 3, 0)))

    def move(self, at):
        x, y = self.point(at)
        xdotool("mousemove", x, y)

    def click_box(self, control):
        """A click in the middle of the input or output box, once it has given it the
        focus."""
        self.move({"control": control, "fx": 0.5, "fy": 0.5})
        xdotool("click", 1)
        self.target.wait_for_focus(control)

    def send(self, step):
        kind = step["kind"]
        if kind == "key":
            xdotool("key", "--delay", 20, *step["keys"])
        elif kind == "type":
            xdotool("type", "--delay", 15, "--", step["text"])
        elif kind == "click":
            self.move(step["at"])
            xdotool("click", "--repeat", step["count"], "--delay", 60, step["button"])
        elif kind == "drag":
            self.move(step["from"])
            xdotool("mousedown", 1)
            start, end = self.point(step["from"]), self.point(step["to"])
            for i in range(1, step["moves"] + 1):
                xdotool("mousemove", round(start[0] + (end[0] - start[0]) * i / step["moves"]),
                        round(start[1] + (end[1] - start[1]) * i / step["moves"]))
            xdotool("mouseup", 1)
        elif kind == "wheel":
            self.move(step["at"])
            xdotool("click", "--repeat", step["count"], "--delay", 10, step["button"])
        elif kind == "paste":
            data = step["text"].encode()
            middle = step["keys"] == "middle"
            self.clipboard.put("primary" if middle else "clipboard", data)
            self.move(step["into"])
            if middle:
                xdotool("click", 2)
            else:
                xdotool("click", 1)
                xdotool("key", step["keys"])
        elif kind == "offer":
            # Another program's copy, pasted by a later key wherever the focus is then.
            self.clipboard.put("clipboard", step["text"].encode())
        elif kind == "convert":
            if step["by"] == "click":
                self.move({"control": "button", "fx": 0.5, "fy": 0.5})
                xdotool("click", 1)
            else:
                xdotool("key", "alt+c")
        elif kind == "menu":
            self.move(step["at"])
            xdotool("click", 3)
            xdotool("key", "--delay", 50, *self.target.in_menu(step["then"].split()))
        elif kind == "clear":
            self.move({"control": "input", "fx": 0.5, "fy": 0.5})
            xdotool("click", 1)
            xdotool("key", "ctrl+a", "BackSpace")

    def copy_once(self, control, deadline):
        """What the control's Ctrl+A and Ctrl+C put on the clipboard in place of a marker:
        pressed again every 10 s until the clipboard holds something new (a busy window takes
        its time)."""
        self.copies += 1
        marker = b"nothing new yet %d" % self.copies
        self.target.put_marker(self.clipboard, marker)
        self.click_box(control)
        while time.monotonic() < deadline:
            xdotool("key", "--delay", 30, "ctrl+a", "ctrl+c")
            copied = wait_for(10, lambda: (lambda data: data if data not in (None, marker)
                                           else None)(self.target.read_copy()))
            if copied:
                return copied
            if not self.target.alive():
                raise Failure("the window died during a check")
        raise Failure(f"nothing came of copying the {control} box")

    def copy_of(self, control):
        """The control's copy, taken until two in a row agree: a copy the storm asked for
        before the check, still waiting in a busy window's queue, may come first."""
        deadline = time.monotonic() + self.patience
        copied = self.copy_once(control, deadline)
        while True:
            again = self.copy_once(control, deadline)
            if again == copied:
                return copied
            copied = again

    def check(self):
        self.checks += 1
        xdotool("key", "Escape")
        self.target.activate()
        self.target.refresh()
        # The input box is never empty, so that its copy always comes.
        self.click_box("input")
        xdotool("key", "ctrl+End", "z")
        codes = self.target.input_codes(self.copy_of("input"))
        if len(codes) > LARGEST_INPUT:
            # Pastes of the box's own text double it, and of the output multiply it by 13:
            # past a few MiB the browsers' text areas take seconds a key (Chromium's page
            # stopped answering with a large output pasted into it), Wine's clipboard fails
            # above 96 MiB and checks take minutes, so the box starts afresh.
            print(f"check {self.checks}: the input box emptied at {len(codes)} codes", flush=True)
            self.click_box("input")
            xdotool("key", "ctrl+a", "BackSpace", "z")
            codes = self.target.input_codes(self.copy_of("input"))
        expected = self.target.expected(codes)
        self.move({"control": "button", "fx": 0.5, "fy": 0.5})
        xdotool("click", 1)
        copied = self.target.output_copy(self.copy_of("output"))
        if copied != expected:
            with open(os.path.join(self.keep, "input-codes"), "wb") as out:
                out.write(codes)
            with open(os.path.join(self.keep, "output-copied"), "wb") as out:
                out.write(copied)
            raise Failure(f"check {self.checks}: the output's copy ({len(copied)} bytes) is not "
                          f"the filter's conversion of the input's copy ({len(expected)} bytes "
                          f"from {len(codes)} codes)")

    def play(self, steps):
        for number, step in enumerate(steps, 1):
            self.steps.write(json.dumps(step, ensure_ascii=False) + "\n")
            self.steps.flush()
            self.recent = (self.recent + [step])[-40:]
            if step["kind"] == "check":
                self.check()
            else:
                self.send(step)
                if not self.target.alive():
                    raise Failure(f"the window died at step {number}")

    def fail(self, why):
        notes = [why]
        try:
            subprocess.run(["import", "-window", "root",
                            os.path.join(self.keep, "screen.png")], timeout=60)
            notes.append("screenshot: screen.png")
        except Exception:
            pass
        notes += self.target.record()
        notes += desktop_state()
        shown = [json.dumps(step, ensure_ascii=False)[:300] for step in self.recent]
        notes += ["the last steps (all are in steps.jsonl):"] + shown
        with open(os.path.join(self.keep, "failure.txt"), "w") as out:
            out.write("\n".join(notes) + "\n")
        print("\n".join(notes))


def planned(rng, target, count, check_every):
    for number in range(1, count + 1):
        yield random_step(rng, target)
        if number % check_every == 0 or number == count:
            yield {"kind": "check"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--steps", type=int, default=500)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--check", type=int, default=25)
    parser.add_argument("--keep", default=None)
    parser.add_argument("--replay", default=None)
    parser.add_argument("--patience", type=float, default=240,
                        help="seconds a check waits for a box's copy")
    parser.add_argument("target", nargs="+")
    options = parser.parse_args()
    keep = options.keep or tempfile.mkdtemp(prefix="storm-")
    os.makedirs(keep, exist_ok=True)
    kind, arguments = options.target[0], options.target[1:]
    makers = {"qt": Qt, "wine": Wine, "web": Web}
    if kind not in makers:
        parser.error(f"unknown target {kind}")
    # The programs run in the folder they leave their records in.
    arguments = [os.path.abspath(a) if os.path.exists(a) else a for a in arguments]
    target = makers[kind](*arguments, keep)
    seed = options.seed if options.seed is not None else random.SystemRandom().randrange(10**6)
    if options.replay:
        with open(options.replay) as lines:
            steps = [json.loads(line) for line in lines]
        print(f"replaying {len(steps)} steps of {options.replay}; its record in {keep}",
              flush=True)
    else:
        steps = planned(random.Random(seed), target, options.steps, options.check)
        print(f"{options.steps} steps on the {kind} window, seed {seed}, a check every "
              f"{options.check}; its record in {keep}", flush=True)
    storm = Storm(target, keep, options.patience)
    started = time.monotonic()
    try:
        target.start()
        storm.play(steps)
    except Exception as failure:  # a failure of any kind is recorded, with its steps
        storm.fail(f"{type(failure).__name__}: {failure}")
        return 1
    finally:
        storm.clipboard.close()
        try:
            target.stop()
        except Exception:
            pass
    print(f"{storm.checks} checks exact, the window up all the way "
          f"({time.monotonic() - started:.0f} s)")
    if not options.keep:
        # Kept only where it was asked for, or where it has a failure to show.
        storm.steps.close()
        shutil.rmtree(keep, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
