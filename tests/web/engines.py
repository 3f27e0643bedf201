"""The three browser engines behind one small interface, each driven by real input events from
outside the page: Chromium through chromedriver, WebKitGTK through WebKitWebDriver and its
MiniBrowser (on the X display the caller gives), Firefox ESR through WebDriver BiDi over a
websocket (Firefox has no driver package). Keys and pointer actions are WebDriver's own
action lists, the same for all three; points are CSS pixels in the viewport.
"""

import contextlib
import http.server
import json
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver

# WebDriver's key values.
SHIFT, CONTROL, ALT = "\ue008", "\ue009", "\ue00a"
TAB, ESCAPE = "\ue004", "\ue00c"
HOME, DOWN, RIGHT = "\ue011", "\ue015", "\ue014"
PAGE_UP, PAGE_DOWN, INSERT = "\ue00e", "\ue00f", "\ue016"
F5, F6, F10 = "\ue035", "\ue036", "\ue03a"


def run_tests(argv, beat=30):
    """unittest.main, naming each case as it starts and saying every beat seconds which case
    is still running: some take minutes on a busy machine, and a run must not look stuck."""
    running = {}

    class Result(unittest.TextTestResult):
        def startTest(self, test):
            running["case"] = (test.id(), time.monotonic())
            super().startTest(test)

        def stopTest(self, test):
            running.pop("case", None)
            super().stopTest(test)

    def say_what_runs():
        said = {}
        while True:
            time.sleep(1)
            case = running.get("case")
            if not case:
                continue
            name, started = case
            now = time.monotonic()
            if now - said.get(name, started) >= beat:
                said[name] = now
                print(f"\n  {name} still running after {now - started:.0f} s",
                      file=sys.stderr, flush=True)

    threading.Thread(target=say_what_runs, daemon=True).start()
    unittest.main(argv=argv, testRunner=unittest.TextTestRunner(resultclass=Result, verbosity=2))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def key_actions(presses):
    """WebDriver key actions: each press a list of keys held together, let go backwards."""
    actions = []
    for press in presses:
        actions += [{"type": "keyDown", "value": key} for key in press]
        actions += [{"type": "keyUp", "value": key} for key in reversed(press)]
    return [{"type": "key", "id": "keyboard", "actions": actions}]


def pointer_actions(steps, kind="mouse"):
    """WebDriver pointer actions from steps: ("move", x, y[, ms]), ("down", button),
    ("up", button), ("pause", ms)."""
    actions = []
    for step in steps:
        if step[0] == "move":
            move = {"type": "pointerMove", "x": int(step[1]), "y": int(step[2]),
                    "origin": "viewport"}
            if len(step) > 3:
                move["duration"] = step[3]
            actions.append(move)
        elif step[0] == "pause":
            actions.append({"type": "pause", "duration": step[1]})
        else:
            actions.append({"type": "pointer" + step[0].capitalize(), "button": step[1]})
    return [{"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
             "actions": actions}]


@contextlib.contextmanager
def serving(handler):
    """A site on a free port of 127.0.0.1, answered by handler (an http.server request
    handler) in a thread of its own while the block runs; yields the port."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        yield server.server_port
    finally:
        server.shutdown()
        server.server_close()


def wait_for(seconds, condition):
    """True once condition() gives a true value, false when seconds pass first."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Engine:
    name = ""

    def wait_until(self, script, seconds=60):
        """True once script gives a true value, false when seconds pass first."""
        return wait_for(seconds, lambda: self.js(script))

    def keys(self, *presses):
        self.perform(key_actions(presses))

    def pointer(self, *steps, kind="mouse"):
        self.perform(pointer_actions(steps, kind))

    def click(self, x, y, button=0, count=1):
        steps = [("move", x, y)]
        for _ in range(count):
            steps += [("down", button), ("up", button)]
        self.pointer(*steps)

    def activate(self):
        # Asked again for a while: a search meets a window that goes as it asks (a drag's
        # feedback, say) and then finds nothing.
        deadline = time.monotonic() + 10
        while True:
            windows = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "DuRvAnIk"],
                capture_output=True, text=True).stdout.split()
            if windows or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if not windows:
            raise RuntimeError("no browser window on the display")
        subprocess.run(["xdotool", "windowactivate", "--sync", windows[-1]],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def x_keys(self, *keys):
        """Keys pressed on the X display, into the browser's window: the keys WebDriver has no
        value for (the Menu key) and the browser's own (its zoom). The page takes them only
        once it has the focus, as after x_click."""
        self.activate()
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True)

    def screen_offset(self):
        """Where the viewport's corner is on the X screen: found from where the X pointer,
        moved to a point of the screen, lands in the page, as the engines' own figures for it
        (screenX, outerHeight) leave out the window manager's frame in some of them."""
        self.activate()
        self.js("""
            if (!window.pointerWatched) {
                window.pointerWatched = true;
                document.addEventListener('mousemove', (event) => {
                    window.pointerLanded = [event.clientX, event.clientY];
                });
            }""")
        # Somewhere in the middle of the window, and a second move where the pointer was
        # there already.
        for screen in ((300, 300), (302, 301)):
            self.js("window.pointerLanded = null;")
            subprocess.run(["xdotool", "mousemove", *map(str, screen)], check=True)
            if not self.wait_until("return window.pointerLanded !== null", 10):
                raise RuntimeError("the X pointer's moves do not reach the page")
        landed = self.js("return window.pointerLanded")
        return screen[0] - landed[0], screen[1] - landed[1]

    def x_click(self, x, y):
        """A click of the X display's pointer at a point of the viewport: the way to give the
        page itself the focus where the browser keeps it in its own bars."""
        left, top = self.screen_offset()
        subprocess.run(["xdotool", "mousemove", "--sync", str(round(left + x)),
                        str(round(top + y)), "click", "1"], check=True)

    def zoom_in(self):
        self.x_keys("ctrl+plus")

    def zoom_reset(self):
        self.x_keys("ctrl+0")


class SeleniumEngine(Engine):
    def __init__(self, driver):
        self.driver = driver

    def open(self, url):
        self.driver.get(url)

    def js(self, body):
        return self.driver.execute_script(body)

    def js_async(self, body):
        """body ends by calling done(value)."""
        return self.driver.execute_async_script("const done = arguments[0];" + body)

    def perform(self, actions):
        self.driver.execute("actions", {"actions": actions})
        self.driver.execute("clearActionState", {})

    def quit(self):
        self.driver.quit()


class Chromium(SeleniumEngine):
    name = "chromium"

    def __init__(self, headless=True):
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--no-sandbox", "--disable-gpu", "--window-size=800,600",
                         "--disable-dev-shm-usage") + (("--headless=new",) if headless else ()):
            options.add_argument(argument)
        options.add_experimental_option("excludeSwitches", ["enable-automation"])
        super().__init__(webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                          options=options))
        self.driver.set_script_timeout(180)

    def cdp(self, command, params):
        return self.driver.execute_cdp_cmd(command, params)

    def set_density(self, ratio):
        self.cdp("Emulation.setDeviceMetricsOverride", {
            "width": 800, "height": 600, "deviceScaleFactor": ratio, "mobile": False})


class WebKitGTK(SeleniumEngine):
    name = "webkitgtk"

    def __init__(self):
        from selenium.webdriver.webkitgtk.options import Options
        options = Options()
        options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
        options.add_argument("--automation")
        # WebKitWebDriver refuses a session that asks for these.
        for name in ("browserName", "version", "platform"):
            options._caps.pop(name, None)
        super().__init__(webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                             options=options))
        self.driver.set_script_timeout(180)
        self.driver.set_window_rect(0, 0, 800, 600)


class Firefox(Engine):
    name = "firefox"

    def __init__(self, headless=True, prefs=()):
        """prefs: further (name, value) settings of the profile, each value as user.js has
        it."""
        import websocket
        port = free_port()
        self.profile = tempfile.mkdtemp()
        # No first-run pages, and a middle click outside a text box pastes nothing into the
        # address bar: a storm's clicks stay with the page.
        with open(f"{self.profile}/user.js", "w") as settings:
            for name, value in (("browser.aboutwelcome.enabled", "false"),
                                ("browser.startup.homepage_override.mstone", '"ignore"'),
                                ("startup.homepage_welcome_url", '""'),
                                ("middlemouse.contentLoadURL", "false")) + tuple(prefs):
                settings.write(f'user_pref("{name}", {value});\n')
        self.process = subprocess.Popen(
            ["firefox-esr", "--remote-debugging-port", str(port), "-profile", self.profile,
             "-no-remote", "--width", "800", "--height", "600"]
            + (["--headless"] if headless else []),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 90
        while True:
            try:
                # The remote agent answers 400 to a handshake that names an origin.
                self.socket = websocket.create_connection(
                    f"ws://127.0.0.1:{port}/session", timeout=600, suppress_origin=True)
                break
            except OSError:
                if time.monotonic() > deadline:
                    self.process.kill()
                    raise
                time.sleep(0.1)
        self.next_id = 0
        self.call("session.new", {"capabilities": {}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]
        self.viewport = {"width": 800, "height": 600}
        self.call("browsingContext.setViewport",
                  {"context": self.context, "viewport": self.viewport})

    def call(self, method, params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('message')}")
                return message["result"]

    def open(self, url):
        self.call("browsingContext.navigate",
                  {"context": self.context, "url": url, "wait": "complete"})

    def evaluate(self, declaration):
        result = self.call("script.callFunction", {
            "functionDeclaration": declaration, "awaitPromise": True,
            "target": {"context": self.context},
            "serializationOptions": {"maxObjectDepth": 6}})
        if result.get("type") == "exception":
            raise RuntimeError(result["exceptionDetails"]["text"])
        return self.value(result["result"])

    def js(self, body):
        return self.evaluate("() => {" + body + "}")

    def js_async(self, body):
        return self.evaluate("() => new Promise((done) => {" + body + "})")

    def value(self, remote):
        kind = remote["type"]
        if kind in ("undefined", "null"):
            return None
        if kind == "array":
            return [self.value(v) for v in remote.get("value", [])]
        if kind == "object":
            return {k: self.value(v) for k, v in remote.get("value", [])}
        if kind == "number" and isinstance(remote.get("value"), str):
            return float(remote["value"])  # NaN, Infinity, -0
        return remote.get("value")

    def perform(self, actions):
        self.call("input.performActions", {"context": self.context, "actions": actions})
        self.call("input.releaseActions", {"context": self.context})

    def set_density(self, ratio):
        self.call("browsingContext.setViewport", {
            "context": self.context, "viewport": self.viewport, "devicePixelRatio": ratio})

    def quit(self):
        try:
            self.call("session.end", {})
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


ENGINES = {"chromium": Chromium, "firefox": Firefox, "webkitgtk": WebKitGTK}
