#!/usr/bin/python3
"""The page in one of the three engines people use (Chromium, Firefox ESR, WebKitGTK), by real
key and pointer events from outside, and in Chromium on a phone-sized touch screen: one table
of checks for every engine. Runs on an X display with a window manager (engines_test.sh gives
both): the zoom is the browser's own, asked for with its keys.

Usage: engines_test.py ENGINE PAGE [unittest arguments]
"""

import functools
import html
import http.server
import os
import re
import string
import subprocess
import sys
import time
import unittest

import engines

ENGINE, PAGE = sys.argv[1:3]
# axe-core, from the suite's own pinned packages (npm ci in this folder).
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core",
                   "axe.min.js")

# The window at the design density, as both desktop windows have it.
FORM_SIZE = [312, 192]
# "AB" gives these lines; rows are the height of "0" in the page's font, the text 4 pixels in.
LINES = ["{", "0<.", "", "1<,2<.3<,4<,5<,6<,7<,8<.9<.", "7<78<89<.", "}"]
MARGIN = 4
ALPHANUMERIC = string.ascii_letters + string.digits
ROW_HEIGHT = 13

# What the output box has selected, as a screen reader reads it.
SELECTED = """(() => {
    const r = document.querySelector('#OutputMemo .reader');
    return r.value.slice(r.selectionStart, r.selectionEnd);
})()"""
CANVAS = """
    const c = document.querySelector('#OutputMemo canvas');
    const r = c.getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, pixels: [c.width, c.height],
            ratio: devicePixelRatio};"""


def rect(engine, selector):
    return engine.js(f"""
        const r = document.querySelector('{selector}').getBoundingClientRect();
        return {{x: r.left, y: r.top, width: r.width, height: r.height}};""")


def start(name):
    # With a window: the zoom, the Menu key and the scroll bars are the real ones.
    if name == "webkitgtk":
        return engines.WebKitGTK()
    return engines.ENGINES[name](headless=False)


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.engine = start(ENGINE)

    @classmethod
    def tearDownClass(cls):
        cls.engine.quit()

    def open(self, text=None):
        self.engine.open("file://" + PAGE)
        self.assertTrue(self.engine.wait_until(
            "return document.body.dataset.ready === 'true'", 120), "the page did not start")
        if text is not None:
            self.engine.js(f"document.querySelector('#InputMemo').value = {text!r}")
            self.engine.keys([engines.ALT, "c"])
            self.assertTrue(self.engine.wait_until(
                "return document.querySelector('#OutputMemo .reader').value !== ''"),
                "Alt+C converted nothing")

    def focused(self):
        return self.engine.js("""
            const a = document.activeElement;
            return a.id || (a.classList.contains('reader') ? 'OutputMemo' : a.tagName);""")

    def row_point(self, row):
        """On the first character of a row of the output, in the viewport."""
        canvas = self.engine.js(CANVAS)
        return (canvas["x"] + MARGIN + 2, canvas["y"] + MARGIN + row * ROW_HEIGHT + ROW_HEIGHT // 2)

    def test_the_form_is_the_same_size_as_in_every_other_engine(self):
        self.open()
        form = rect(self.engine, "#form")
        for got, want in zip([form["width"], form["height"]], FORM_SIZE):
            self.assertLessEqual(abs(got - want), 2, f"form {form}")

    def audit(self, state):
        """axe-core's violations on the page as it is now, each with the nodes it found."""
        if not self.engine.js("return typeof axe !== 'undefined'"):
            with open(AXE, encoding="utf-8") as script:
                self.engine.js(script.read())
        found = self.engine.js_async("""
            axe.run(document).then((r) => done(r.violations.map((v) =>
                [v.id, v.nodes.map((n) => n.target.join(' ') + ': ' + n.failureSummary)])),
                (e) => done(String(e)));""")
        return [(state, *violation) for violation in found]

    def test_axe_finds_nothing_at_start_converted_with_the_menu_and_with_the_failure_box(self):
        found = self.audit_four_states("")
        if ENGINE == "chromium":
            # The dark scheme too, which Chromium can be told to take.
            self.engine.cdp("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            try:
                found += self.audit_four_states("dark, ")
            finally:
                self.engine.cdp("Emulation.setEmulatedMedia", {"features": []})
        self.assertEqual(found, [], "\n".join(f"{state}: {rule}: {nodes}"
                                               for state, rule, nodes in found))

    def audit_four_states(self, scheme):
        self.open()
        found = self.audit(scheme + "at start")
        self.open("AB")
        found += self.audit(scheme + "converted")
        x, y = self.row_point(1)
        self.engine.click(x, y)
        self.engine.keys([engines.SHIFT, engines.F10])
        self.assertTrue(self.engine.wait_until(
            "return !document.querySelector('#menu').hidden", 10), "no menu came")
        found += self.audit(scheme + "with the menu open")
        self.engine.keys([engines.ESCAPE])
        self.engine.js("""
            document.querySelector('#failureCaption').textContent = document.title;
            document.querySelector('#failureText').textContent =
                'There is not enough memory to complete this command.';
            document.querySelector('#failure').showModal();""")
        found += self.audit(scheme + "with the failure box open")
        return found

    def test_the_page_works_under_its_own_policy_sent_as_a_header(self):
        """Served with the policy its meta element declares as a header too, with every
        violation reported to the server: it starts, converts, copies, opens its menu and its
        failure box, and nothing is reported but the one violation made on purpose last."""
        with open(PAGE, encoding="utf-8") as page:
            declared = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)"',
                                 page.read())
        self.assertIsNotNone(declared, "the page declares no policy")
        policy = html.unescape(declared.group(1))
        for unsafe in ("'unsafe-eval'", "'unsafe-inline'"):
            self.assertNotIn(unsafe, policy)
        reports = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                self.send_header("Content-Security-Policy", policy + "; report-uri /report")
                super().end_headers()

            def do_POST(self):
                reports.append(self.rfile.read(int(self.headers["Content-Length"])).decode())
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        site = functools.partial(Handler, directory=os.path.dirname(PAGE))
        with engines.serving(site) as port:
            self.engine.open(f"http://127.0.0.1:{port}/index.html")
            self.assertTrue(self.engine.wait_until(
                "return document.body.dataset.ready === 'true'", 120), "the page did not start")
            self.engine.js("""
                window.violations = [];
                document.addEventListener('securitypolicyviolation',
                    (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));""")
            self.engine.keys(["A"], ["B"], [engines.ALT, "c"])
            self.assertTrue(self.engine.wait_until(
                "return document.querySelector('#OutputMemo .reader').value !== ''"),
                "Alt+C converted nothing")
            x, y = self.row_point(1)
            self.engine.x_click(x, y)
            subprocess.run(["xdotool", "key", "--delay", "50", "ctrl+a", "ctrl+c"], check=True)
            copied = "\n".join(LINES) + "\n"
            self.assertTrue(engines.wait_for(30, lambda: subprocess.run(
                ["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                text=True).stdout == copied), "the output was not copied")
            self.engine.keys([engines.SHIFT, engines.F10])
            self.assertTrue(self.engine.wait_until(
                "return !document.querySelector('#menu').hidden", 10), "no menu came")
            self.engine.keys([engines.ESCAPE])
            self.engine.js("document.querySelector('#failure').showModal()")
            self.assertTrue(self.engine.wait_until(
                "return document.querySelector('#failure').open", 10), "no failure box came")
            self.engine.keys([engines.ESCAPE])
            # The last: a picture from elsewhere, which the policy refuses and reports.
            self.engine.js("new Image().src = 'http://localhost:1/refused.png';")
            self.assertTrue(
                engines.wait_for(30, lambda: any("refused.png" in r for r in reports)),
                "the server was told of no violation")
            # The page is told in a task of its own, which may come after the report.
            self.assertTrue(self.engine.wait_until(
                "return violations.some((v) => v.endsWith('refused.png'))", 30),
                "the page was told of no violation")
            # Once for each of the two policies, the declared one and the header.
            self.assertEqual(set(self.engine.js("return violations")),
                             {"img-src http://localhost:1/refused.png"})
            self.assertEqual([r[:1500] for r in reports if "refused.png" not in r], [])

    def test_the_menu_and_the_failure_box_are_in_the_windows_font(self):
        self.open()
        fonts = self.engine.js("""
            return ['#form', '#menu', '#failure'].map((s) => {
                const style = getComputedStyle(document.querySelector(s));
                return [style.fontFamily, style.fontSize];
            });""")
        self.assertEqual(fonts, [fonts[0]] * 3)
        self.assertTrue(fonts[0][0].startswith('"DejaVu Sans"'), fonts[0])
        # The window's own font after it, for letters the page's face lacks.
        self.assertIn("MS Sans Serif", fonts[0][0])
        # The page's own face, not one the system happens to have.
        self.assertTrue(self.engine.js(
            "return document.fonts.check(getComputedStyle(document.querySelector('#form')).font)"))

    def test_a_double_click_selects_a_word_and_a_triple_click_the_line(self):
        self.open("AB")
        x, y = self.row_point(4)
        self.engine.click(x, y, count=3)
        self.assertTrue(self.engine.wait_until(f"return {SELECTED} === '7<78<89<.\\n'", 10),
                        f"a triple click selected {self.engine.js('return ' + SELECTED)!r}")
        x, y = self.row_point(1)
        self.engine.click(x, y, count=2)
        self.assertTrue(self.engine.wait_until(f"return {SELECTED} === '0'", 10),
                        f"a double click selected {self.engine.js('return ' + SELECTED)!r}")
        # A click further on, too far off to count with them, selects nothing.
        self.engine.click(x + 30, y)
        self.assertTrue(self.engine.wait_until(f"return {SELECTED} === ''", 10),
                        f"a click left {self.engine.js('return ' + SELECTED)!r} selected")

    def scrolled(self):
        return self.engine.js("return document.querySelector('#OutputMemo .bar').scrollTop")

    def wait_for_the_bar_to_rest(self):
        """An engine may scroll smoothly, over many frames."""
        deadline = time.monotonic() + 10
        last = None
        while time.monotonic() < deadline:
            now = self.scrolled()
            if now == last:
                return
            last = now
            time.sleep(0.3)
        self.fail("the bar did not come to rest")

    def painted(self):
        """Returns once the page has drawn a frame after what it was sent."""
        self.engine.js_async("requestAnimationFrame(() => requestAnimationFrame(() => done(1)));")

    def test_the_scroll_bar_moves_the_view_by_click_and_by_drag(self):
        # 2,000 letters and digits in an order whose lines do not repeat within a page or two:
        # the picture at one place differs from the picture at another.
        self.open("".join(ALPHANUMERIC[i * 7 % len(ALPHANUMERIC)] for i in range(2000)))
        bar = rect(self.engine, "#OutputMemo .bar")
        self.assertGreater(bar["width"], 0)
        middle = bar["x"] + bar["width"] / 2
        # A press low in the track pages down.
        self.engine.click(middle, bar["y"] + bar["height"] - 22)
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#OutputMemo .bar').scrollTop > 0", 10),
            "a click in the track did not scroll")
        self.wait_for_the_bar_to_rest()
        # Back to the top with the keys, then the thumb dragged down.
        self.engine.js("document.querySelector('#OutputMemo .reader').focus()")
        self.engine.keys([engines.CONTROL, engines.HOME])
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#OutputMemo .bar').scrollTop === 0", 10))
        self.painted()
        top = self.engine.js("return document.querySelector('#OutputMemo canvas').toDataURL()")
        self.engine.pointer(("move", middle, bar["y"] + 20), ("down", 0),
                            ("move", middle, bar["y"] + 40, 100),
                            ("move", middle, bar["y"] + 50, 100), ("up", 0))
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#OutputMemo .bar').scrollTop > 0", 10),
            "a drag of the thumb did not scroll")
        # The view followed the bar: what the canvas shows changed.
        self.assertTrue(self.engine.wait_until(
            f"return document.querySelector('#OutputMemo canvas').toDataURL() !== {top!r}", 10),
            "the bar moved, the view did not")

    def test_the_browsers_keys_reach_it_from_the_output(self):
        self.open("ab" * 100)
        keys = [([engines.CONTROL, "f"], "f"), ([engines.CONTROL, "l"], "l"),
                ([engines.CONTROL, "="], "="), ([engines.CONTROL, "-"], "-"),
                ([engines.F6], "F6"), ([engines.F5], "F5"), ([engines.CONTROL, "r"], "r"),
                # Keys of the output box's table that it refuses.
                ([engines.CONTROL, engines.PAGE_DOWN], "PageDown"),
                ([engines.CONTROL, engines.PAGE_UP], "PageUp"), ([engines.INSERT], "Insert")]
        if ENGINE != "firefox":  # where it opens the add-ons manager in a tab of its own
            keys.append(([engines.CONTROL, engines.SHIFT, "a"], "A"))
        watch = """
            if (!window.keysSeen) {
                addEventListener('keydown', (e) => keysSeen.push([e.key, e.defaultPrevented]));
            }
            window.keysSeen = [];
            document.querySelector('#OutputMemo .reader').focus();"""
        for press, name in keys:
            with self.subTest(name):
                self.engine.js(watch)
                self.engine.keys(press)
                seen = self.engine.js("return window.keysSeen || 'reloaded'")
                if seen == "reloaded":
                    # It reached the browser, which loaded the page again.
                    self.open("ab" * 100)
                    continue
                self.assertIn([name, False], seen)
                self.engine.keys([engines.ESCAPE])
        # The output box's own keys stay its own.
        self.engine.js(watch)
        self.engine.keys([engines.DOWN])
        self.assertEqual(self.engine.js("return keysSeen"), [["ArrowDown", True]])

    # The caret blinks while the output box has the focus, rests shown once nothing has moved it
    # for about ten seconds, and blinks again after a key; with less motion asked for (in
    # Chromium, which can be told so), it never blinks.
    CARET_WATCH = """
        window.caretChanges = 0;
        new MutationObserver(() => caretChanges++).observe(
            document.querySelector('#OutputMemo .caret'), {attributes: true});"""
    CARET_SHOWN = """
        const c = document.querySelector('#OutputMemo .caret');
        return !c.hidden && getComputedStyle(c).opacity === '1';"""

    def watch_caret(self):
        """Counts the caret's changes from a click into the output box on. In Firefox the
        display's own click: one that WebDriver sends leaves its window without the focus, and
        a page without the focus shows no caret."""
        self.engine.js(self.CARET_WATCH)
        canvas = self.engine.js(CANVAS)
        if ENGINE == "firefox":
            self.engine.x_click(canvas["x"] + 40, canvas["y"] + 8)
        else:
            self.engine.click(canvas["x"] + 40, canvas["y"] + 8)

    def changes_stop(self, quiet, seconds):
        """True once the caret has not changed for quiet seconds, false when seconds pass."""
        deadline = time.monotonic() + seconds
        last, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            count = self.engine.js("return caretChanges")
            if count != last:
                last, since = count, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return True
            time.sleep(0.1)
        return False

    def test_the_caret_blinks_then_rests_and_a_key_wakes_it(self):
        self.open("ab" * 100)
        self.watch_caret()
        self.assertTrue(self.engine.wait_until("return caretChanges >= 4", 10),
                        "the caret does not blink")
        self.assertTrue(self.changes_stop(2, 40), "the caret never rests")
        self.assertTrue(self.engine.js(self.CARET_SHOWN), "the caret rests hidden")
        resting = self.engine.js("return caretChanges")
        self.engine.keys([engines.RIGHT])
        self.assertTrue(self.engine.wait_until(f"return caretChanges >= {resting + 4}", 10),
                        "a key did not wake the caret")
        if ENGINE == "chromium":
            self.engine.cdp("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
            try:
                self.open("ab" * 100)
                self.watch_caret()
                self.assertTrue(self.engine.wait_until(self.CARET_SHOWN, 10))
                self.assertTrue(self.changes_stop(2, 10))
                self.assertLessEqual(self.engine.js("return caretChanges"), 2,
                                     "the caret blinks with less motion asked for")
            finally:
                self.engine.cdp("Emulation.setEmulatedMedia", {"features": []})

    def test_shift_tab_leaves_the_output_box(self):
        self.open("AB")
        self.engine.js("document.querySelector('#InputMemo').focus()")
        self.engine.keys([engines.TAB], [engines.TAB])
        self.assertEqual(self.focused(), "OutputMemo")
        self.engine.keys([engines.SHIFT, engines.TAB])
        self.assertEqual(self.focused(), "ConvertButton")
        self.engine.keys([engines.SHIFT, engines.TAB])
        self.assertEqual(self.focused(), "InputMemo")

    def test_the_menu_keys_show_only_the_pages_menu(self):
        self.open("AB")
        self.engine.js("""
            window.menus = [];
            window.addEventListener('contextmenu', (e) => menus.push(e.defaultPrevented));""")
        # Into the output box with a real click, for the Menu key to reach the page.
        x, y = self.row_point(2)
        self.engine.x_click(x, y)
        self.assertTrue(self.engine.wait_until("return document.hasFocus()", 10))
        self.assertEqual(self.focused(), "OutputMemo")
        for press in (lambda: self.engine.keys([engines.SHIFT, engines.F10]),
                      lambda: self.engine.x_keys("Menu"),
                      # Again while the menu is up: still only the page's.
                      lambda: self.engine.x_keys("Menu", "Menu")):
            press()
            self.assertTrue(self.engine.wait_until(
                "return !document.querySelector('#menu').hidden", 10), "no menu")
            # Any menu event the engine raised was the page's: none left for the engine's menu.
            self.assertNotIn(False, self.engine.js("return menus"))
            self.engine.keys([engines.ESCAPE])
            self.assertTrue(self.engine.wait_until(
                "return document.querySelector('#menu').hidden", 10))
            self.assertEqual(self.focused(), "OutputMemo")

    def test_the_canvas_has_a_pixel_for_every_device_pixel_after_a_zoom(self):
        self.open("AB")
        before = self.engine.js(CANVAS)
        self.engine.zoom_in()
        try:
            # WebKit zooms without changing devicePixelRatio; the others change it.
            followed = f"""
                const c = document.querySelector('#OutputMemo canvas');
                const r = c.getBoundingClientRect();
                return (devicePixelRatio !== {before['ratio']} || {str(ENGINE == 'webkitgtk').lower()})
                    && Math.abs(c.width - r.width * devicePixelRatio) <= 1
                    && Math.abs(c.height - r.height * devicePixelRatio) <= 1;"""
            self.assertTrue(self.engine.wait_until(followed, 10),
                            f"before {before}, after {self.engine.js(CANVAS)}")
        finally:
            self.engine.zoom_reset()


@unittest.skipUnless(ENGINE == "chromium", "the phone is Chromium's emulation of one")
class PhoneChecks(unittest.TestCase):
    """A phone's screen, 390 x 844 CSS pixels at three device pixels each, touched."""

    @classmethod
    def setUpClass(cls):
        cls.engine = engines.Chromium()
        cls.engine.cdp("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        cls.engine.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True,
                                                              "maxTouchPoints": 5})
        cls.engine.cdp("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    @classmethod
    def tearDownClass(cls):
        cls.engine.quit()

    def setUp(self):
        self.engine.open("file://" + PAGE)
        self.assertTrue(self.engine.wait_until(
            "return document.body.dataset.ready === 'true'", 120), "the page did not start")

    def touch(self, kind, x=0, y=0):
        self.engine.cdp("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [] if kind == "touchEnd" else [{"x": x, "y": y}]})

    def convert(self, text):
        self.engine.js(f"document.querySelector('#InputMemo').value = {text!r}")
        button = rect(self.engine, "#ConvertButton")
        x, y = button["x"] + button["width"] / 2, button["y"] + button["height"] / 2
        self.touch("touchStart", x, y)
        self.touch("touchEnd")
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#OutputMemo .reader').value !== ''", 10),
            "a tap on the button converted nothing")

    def test_the_form_fills_the_screen_in_a_readable_size(self):
        width = self.engine.js("return innerWidth")
        self.assertGreaterEqual(rect(self.engine, "#form")["width"], 0.9 * width)
        for control in ("#InputMemo", "#ConvertButton", "#OutputMemo"):
            self.assertGreaterEqual(rect(self.engine, control)["width"], 0.9 * width)
        self.assertGreaterEqual(self.engine.js(
            "return parseFloat(getComputedStyle(document.querySelector('#InputMemo')).fontSize)"),
            16)
        self.assertGreaterEqual(rect(self.engine, "#ConvertButton")["height"], 44)
        # The three in the same order, the output box down to the foot of the screen.
        tops = [rect(self.engine, c)["y"] for c in ("#InputMemo", "#ConvertButton", "#OutputMemo")]
        self.assertEqual(tops, sorted(tops))
        output = rect(self.engine, "#OutputMemo")
        self.assertGreater(output["y"] + output["height"], 0.9 * self.engine.js("return innerHeight"))

    def test_a_swipe_scrolls_the_output_without_selecting(self):
        self.convert("ab" * 300)
        output = rect(self.engine, "#OutputMemo")
        x, y = output["x"] + 100, output["y"] + 400
        self.touch("touchStart", x, y)
        for step in range(1, 11):
            self.touch("touchMove", x, y - 25 * step)
        self.touch("touchEnd")
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#OutputMemo .bar').scrollTop > 100", 10),
            "the swipe did not scroll")
        self.assertEqual(self.engine.js("return " + SELECTED), "")
        self.assertTrue(self.engine.js("return document.querySelector('#menu').hidden"))

    def test_a_long_press_selects_a_word_and_its_menu_copies_it(self):
        self.convert("AB")
        canvas = self.engine.js(CANVAS)
        # On "78" of "7<78<89<.", the fifth row; the phone's rows are 19 pixels high, the
        # height of "0" in the page's face at 16 pixels.
        height = 19
        x, y = canvas["x"] + MARGIN + 30, canvas["y"] + MARGIN + 4 * height + height / 2
        self.touch("touchStart", x, y)
        self.assertTrue(self.engine.wait_until(
            "return !document.querySelector('#menu').hidden", 10), "no menu came")
        self.touch("touchEnd")
        self.assertEqual(self.engine.js("return " + SELECTED), "78")
        copy = rect(self.engine, "#menu button")
        self.assertGreaterEqual(copy["height"], 44)
        self.engine.js("navigator.clipboard.writeText('before')")
        self.touch("touchStart", copy["x"] + 20, copy["y"] + copy["height"] / 2)
        self.touch("touchEnd")
        self.assertTrue(self.engine.wait_until(
            "return document.querySelector('#menu').hidden", 10))
        self.assertEqual(self.engine.js_async(
            "navigator.clipboard.readText().then(done, () => done(null));"), "78")

    def test_select_all_from_the_menu_then_a_hold_copies_the_whole_output(self):
        self.convert("AB")
        canvas = self.engine.js(CANVAS)
        height = 19
        x, y = canvas["x"] + MARGIN + 30, canvas["y"] + MARGIN + 4 * height + height / 2

        def hold_and_choose(entry):
            self.touch("touchStart", x, y)
            self.assertTrue(self.engine.wait_until(
                "return !document.querySelector('#menu').hidden", 10), "no menu came")
            self.touch("touchEnd")
            button = self.engine.js(
                f"const b = document.querySelectorAll('#menu button')[{entry}];"
                "const r = b.getBoundingClientRect();"
                "return {x: r.left, y: r.top, width: r.width, height: r.height};")
            self.touch("touchStart", button["x"] + 20, button["y"] + button["height"] / 2)
            self.touch("touchEnd")
            self.assertTrue(self.engine.wait_until(
                "return document.querySelector('#menu').hidden", 10))

        hold_and_choose(1)  # Select All
        self.assertEqual(self.engine.js("return " + SELECTED), "\n".join(LINES) + "\n")
        self.engine.js("navigator.clipboard.writeText('before')")
        hold_and_choose(0)  # Copy, on the selection the hold kept
        self.assertEqual(self.engine.js_async(
            "navigator.clipboard.readText().then(done, () => done(null));"),
            "\n".join(LINES) + "\n")


if __name__ == "__main__":
    engines.run_tests([sys.argv[0]] + sys.argv[3:])
