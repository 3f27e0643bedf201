#!/usr/bin/python3
"""The page in a real browser: Debian's Chromium, headless, driven through chromedriver, whose
key events are trusted as a user's are. Every key of the window's table in every control, the
copied output against the filter's for the same codes, the form's geometry against the figures
written out for both windows, what the accessibility tree shows, a failure when memory runs
out, and a large text converted and copied exactly.

Usage: browser_test.py PAGE CAPPED_PAGE FILTER SUPPORT_DIR [unittest arguments]
"""

import hashlib
import http.server
import os
import re
import subprocess
import sys
import time
import unittest
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import engines

PAGE, CAPPED_PAGE, FILTER, SUPPORT = sys.argv[1:5]
OUT_OF_MEMORY = "There is not enough memory to complete this command."


def read_key_table():
    """The window's key table, as both desktop windows' tests read it."""
    with open(SUPPORT + "/WindowKeys.h", encoding="utf-8") as header:
        source = header.read()
    presses = {
        name: (label, key, modifiers)
        for name, label, key, modifiers in re.findall(
            r'KeyPress (k\w+)\{"([^"]+)", WindowKey::(\w+), ([\w| ]+)\};', source)
    }
    rows = re.findall(
        r'\{"(\w+)", (k\w+), "(\w+)", (true|false), "((?:[^"\\]|\\.)*)", (\d+)\}', source)
    return [(start, presses[press], after, converts == "true",
             text.encode().decode("unicode_escape"), int(caret))
            for start, press, after, converts, text, caret in rows]


def read_form_figures():
    """The form's rectangles by the height of "0", as both desktop windows' tests read them."""
    with open(SUPPORT + "/FormFigures.h", encoding="utf-8") as header:
        source = header.read()
    figures = {}
    for row in re.findall(r'\{(\d+), (\d+), (\d+), \{\{((?:\{[\d, ]+\},? ?)+)\}\}\}', source):
        height, width, client_height, boxes = row
        rects = [tuple(int(v) for v in box.split(", "))
                 for box in re.findall(r'\{([\d, ]+)\}', boxes)]
        figures[int(height)] = ((int(width), int(client_height)), rects)
    return figures


def filter_output(codes):
    return subprocess.run([FILTER], input=codes, stdout=subprocess.PIPE, check=True).stdout


CONTROLS = {
    "InputMemo": "#InputMemo",
    "ConvertButton": "#ConvertButton",
    "OutputMemo": "#OutputMemo .reader",
}


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = engines.Chromium().driver
        cls.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def open(self, page=PAGE):
        self.driver.get("file://" + page)
        self.open_loaded()

    def open_loaded(self):
        self.wait_until("return document.body.dataset.ready === 'true'",
                        "the page did not start", 120)

    def wait_until(self, script, what, seconds=60):
        """Returns once script gives a true value; fails saying what did not come."""
        deadline = time.monotonic() + seconds
        while not self.js(script):
            if time.monotonic() > deadline:
                self.fail(what)
            time.sleep(0.05)

    def settle(self):
        """Returns once the page has handled what it was sent and drawn a frame after it."""
        self.driver.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def press(self, key, modifiers=()):
        chain = ActionChains(self.driver)
        for modifier in modifiers:
            chain.key_down(modifier)
        chain.send_keys(key)
        for modifier in reversed(modifiers):
            chain.key_up(modifier)
        chain.perform()

    def focused(self):
        return self.js("""
            const a = document.activeElement;
            return a.id || (a.classList.contains('reader') ? 'OutputMemo' : a.tagName);""")

    def output_text(self):
        return self.js("return document.querySelector('#OutputMemo .reader').value")

    def clipboard(self):
        return self.driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0], () => arguments[0](null));")

    def test_starts_with_the_title_and_the_focus_in_the_input_box(self):
        self.open()
        self.assertEqual(self.driver.title, "Text to DuRvAnIk")
        self.assertEqual(self.focused(), "InputMemo")
        self.assertEqual(self.js("return document.querySelector('#InputMemo').value"), "")
        self.assertEqual(self.output_text(), "")
        self.assertEqual(self.js("return document.querySelector('#ConvertButton u').textContent"),
                         "C")

    def test_every_key_in_every_control_does_what_the_table_says(self):
        expected = filter_output(b"ab").decode()
        keys = {"Tab": Keys.TAB, "Enter": Keys.ENTER, "Space": Keys.SPACE,
                "Escape": Keys.ESCAPE}
        table = read_key_table()
        self.assertEqual(len(table), 27)
        for start, (label, key, modifiers), after, converts, text, caret in table:
            with self.subTest(f"{label} in {start}"):
                self.open()
                self.js("""
                    const box = document.querySelector('#InputMemo');
                    box.value = 'ab';
                    box.setSelectionRange(1, 1);
                    document.querySelector(arguments[0]).focus();""", CONTROLS[start])
                held = []
                if "ShiftHeld" in modifiers:
                    held.append(Keys.SHIFT)
                if "AltHeld" in modifiers:
                    held.append(Keys.ALT)
                typed = keys.get(key, "C" if "ShiftHeld" in modifiers else "c")
                self.press(typed, held)
                self.settle()
                self.assertEqual(self.focused(), after)
                self.assertEqual(self.output_text(), expected if converts else "")
                self.assertEqual(self.js("return document.querySelector('#InputMemo').value"),
                                 text)
                self.assertEqual(self.js("""
                    const box = document.querySelector('#InputMemo');
                    return [box.selectionStart, box.selectionEnd];"""), [caret, caret])

    def test_the_output_is_read_only_and_copies_exactly(self):
        self.open()
        self.driver.switch_to.active_element.send_keys("\u00e4", Keys.ENTER, "b")
        self.press("c", [Keys.ALT])
        expected = filter_output("\u00e4\r\nb".encode()).decode()
        self.assertEqual(self.output_text(), expected)
        self.js("document.querySelector('#OutputMemo .reader').focus()")
        self.js("navigator.clipboard.writeText('before')")
        for key, held in (("x", []), ("v", [Keys.CONTROL]), ("x", [Keys.CONTROL]),
                          (Keys.DELETE, []), (Keys.BACKSPACE, []), (Keys.ENTER, [])):
            self.press(key, held)
        self.assertEqual(self.output_text(), expected)
        self.assertEqual(self.focused(), "OutputMemo")
        self.press("a", [Keys.CONTROL])
        self.press("c", [Keys.CONTROL])
        self.assertEqual(self.clipboard(), expected)
        self.assertTrue(expected.endswith("}\n"))
        # Two lines selected from the top with the keys.
        self.press(Keys.HOME, [Keys.CONTROL])
        self.press(Keys.DOWN, [Keys.SHIFT])
        self.press(Keys.DOWN, [Keys.SHIFT])
        self.press("c", [Keys.CONTROL])
        self.assertEqual(self.clipboard(), "{\n0<.\n")
        # A screen reader finds the same two lines selected.
        self.assertEqual(self.js("""
            const reader = document.querySelector('#OutputMemo .reader');
            return reader.value.slice(reader.selectionStart, reader.selectionEnd);"""),
            "{\n0<.\n")

    def test_line_breaks_anywhere_become_cr_lf(self):
        # The core widens the breaks eight codes at a time: breaks at each place of a group of
        # eight, in a run, first and last, in a text shorter than eight, among longer codes.
        texts = ["\n", "a\n", "\n" * 17, "abcdefg\n" * 3, "abcdefgh\nabcdefghi\n\nj",
                 "\n" + "y" * 15, "ab\n" * 6, "\u00e4\n\u20ac\n\U0001F600\n" * 2]
        self.open()
        for text in texts:
            self.js("document.querySelector('#InputMemo').value = arguments[0]", text)
            self.js("document.querySelector('#ConvertButton').click()")
            self.js("document.querySelector('#OutputMemo .reader').focus()")
            self.press("a", [Keys.CONTROL])
            self.press("c", [Keys.CONTROL])
            self.assertEqual(self.clipboard(),
                             filter_output(text.replace("\n", "\r\n").encode()).decode(),
                             repr(text))

    def test_the_context_menu_selects_all_and_copies(self):
        self.open()
        self.driver.switch_to.active_element.send_keys("Hi")
        self.press("c", [Keys.ALT])
        canvas = self.driver.find_element(By.CSS_SELECTOR, "#OutputMemo canvas")
        ActionChains(self.driver).context_click(canvas).perform()
        entries = self.js("""
            return [...document.querySelectorAll('#menu button')].map(
                (b) => [b.textContent, b.disabled]);""")
        self.assertEqual(entries, [["CopyCtrl+C", True], ["Select AllCtrl+A", False]])
        self.press("a")
        self.assertTrue(self.js("return document.querySelector('#menu').hidden"))
        self.assertEqual(self.focused(), "OutputMemo")
        ActionChains(self.driver).context_click(canvas).perform()
        self.press("c")
        self.assertEqual(self.clipboard(), filter_output(b"Hi").decode())

    def test_a_copy_the_browser_refuses_says_so(self):
        self.open()
        self.driver.switch_to.active_element.send_keys("Hi")
        self.press("c", [Keys.ALT])
        # Neither way to the clipboard is let through.
        self.js("""
            navigator.clipboard.writeText = () => Promise.reject(new Error('refused'));
            document.execCommand = () => false;""")
        canvas = self.driver.find_element(By.CSS_SELECTOR, "#OutputMemo canvas")
        ActionChains(self.driver).context_click(canvas).perform()
        self.press("a")
        ActionChains(self.driver).context_click(canvas).perform()
        self.press("c")
        self.wait_until("return document.querySelector('#failure').open",
                        "no box said that nothing was copied")
        self.assertEqual(self.js("return document.querySelector('#failureText').textContent"),
                         "The browser did not let the page put the text on the clipboard, and "
                         "nothing was copied.")
        self.press(Keys.ENTER)
        self.assertEqual(self.focused(), "OutputMemo")

    def test_the_menu_of_an_empty_output_closes_by_its_keys(self):
        self.open()
        canvas = self.driver.find_element(By.CSS_SELECTOR, "#OutputMemo canvas")
        menu_hidden = "return document.querySelector('#menu').hidden"
        for key, focus_after in ((Keys.ESCAPE, "OutputMemo"), (Keys.TAB, "OutputMemo")):
            ActionChains(self.driver).context_click(canvas).perform()
            self.assertFalse(self.js(menu_hidden))
            # Both entries are disabled: the menu itself holds the focus and takes the keys.
            self.assertEqual(self.focused(), "menu")
            self.press(key)
            self.assertTrue(self.js(menu_hidden))
            self.assertEqual(self.focused(), focus_after)
        self.press(Keys.TAB)
        self.assertEqual(self.focused(), "InputMemo")

    def test_a_copy_longer_than_the_page_holds_is_refused_at_once(self):
        self.open()
        # Some 600 million characters of output, past the longest string the page copies.
        self.js("document.querySelector('#InputMemo').value = '~!'.repeat(13 * 1024 * 1024)")
        self.js("document.querySelector('#ConvertButton').click()")
        self.js("document.querySelector('#InputMemo').value = ''")
        self.js("document.querySelector('#OutputMemo .reader').focus()")
        self.press("a", [Keys.CONTROL])
        heap = self.js("return Module.HEAPU8.length")
        around = self.output_text()
        self.press("c", [Keys.CONTROL])
        self.assertTrue(self.js("return document.querySelector('#failure').open"))
        self.assertEqual(self.js("return document.querySelector('#failureText').textContent"),
                         OUT_OF_MEMORY)
        # Refused before the text was made, and the output as it was.
        self.assertEqual(self.js("return Module.HEAPU8.length"), heap)
        self.press(Keys.ENTER)
        self.assertEqual(self.focused(), "OutputMemo")
        self.assertEqual(self.output_text(), around)
        self.assertTrue(around.endswith("}\n"))

    def long_output(self):
        self.open()
        self.driver.switch_to.active_element.send_keys("ab" * 1000)
        self.press("c", [Keys.ALT])
        self.settle()

    def test_the_wheel_over_the_scroll_bar_scrolls_the_output(self):
        self.long_output()
        bar = self.driver.find_element(By.CSS_SELECTOR, "#OutputMemo .bar")
        self.assertGreater(self.js("return arguments[0].scrollHeight", bar),
                           self.js("return arguments[0].clientHeight", bar))
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(bar), 0, 200).perform()
        # The engine may scroll smoothly, over several frames.
        self.wait_until("return document.querySelector('#OutputMemo .bar').scrollTop > 0",
                        "the scroll bar did not move")

    def test_the_wheel_adds_small_turns_up_into_lines(self):
        self.long_output()
        canvas = self.driver.find_element(By.CSS_SELECTOR, "#OutputMemo canvas")

        def turned(*deltas):
            """Where the view stands after the wheel turned by deltas from the top."""
            for delta in (-5000,) + deltas:
                ActionChains(self.driver).scroll_from_origin(
                    ScrollOrigin.from_element(canvas), 0, delta).perform()
                self.settle()
            return self.js("return document.querySelector('#OutputMemo .bar').scrollTop")

        notch = turned(100)
        self.assertGreater(notch, 0)
        # A touchpad's small turns add up as a notch does; half of them make fewer lines.
        self.assertEqual(turned(25, 25, 25, 25), notch)
        self.assertEqual(turned(10, 10, 10, 10, 10, 10, 10, 10, 10, 10), notch)
        self.assertLess(turned(25, 25), notch)

    def test_the_page_and_its_canvas_follow_the_systems_dark_scheme_and_forced_colours(self):
        self.open()
        colours = """
            const c = document.querySelector('#OutputMemo canvas');
            const pixel = c.getContext('2d').getImageData(c.width - 3, c.height - 3, 1, 1).data;
            return [getComputedStyle(document.body).backgroundColor,
                    'rgb(' + pixel.slice(0, 3).join(', ') + ')'];"""
        seen = [self.js(colours)]
        dark = {"name": "prefers-color-scheme", "value": "dark"}
        forced = {"name": "forced-colors", "value": "active"}
        try:
            # Turned on one after the other while the page is open, as a user turns them on.
            for features in ([dark], [dark, forced]):
                with self.subTest(features=features):
                    self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                                {"features": features})
                    self.settle()
                    seen.append(self.js(colours))
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        for page, canvas in seen:
            self.assertEqual(page, canvas)
        self.assertNotEqual(seen[1][0], seen[0][0])

    def test_the_output_is_drawn_at_the_display_density(self):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 800, "height": 600, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open()
            ratio, pixels, css = self.js("""
                const c = document.querySelector('#OutputMemo canvas');
                const r = c.getBoundingClientRect();
                return [devicePixelRatio, [c.width, c.height], [r.width, r.height]];""")
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.assertEqual(ratio, 2)
        self.assertEqual(pixels, [round(2 * css[0]), round(2 * css[1])])

    def test_the_form_stands_where_the_rule_puts_it(self):
        self.open()
        height = self.js("""
            const c = document.createElement('canvas').getContext('2d');
            c.font = getComputedStyle(document.querySelector('#form')).font;
            const m = c.measureText('0');
            return Math.round(m.fontBoundingBoxAscent + m.fontBoundingBoxDescent);""")
        figures = read_form_figures()
        self.assertIn(height, figures, f'no figures written out for a "0" {height} high')
        (width, client_height), rects = figures[height]
        boxes = self.js("""
            const form = document.querySelector('#form').getBoundingClientRect();
            const box = (id) => {
                const r = document.getElementById(id).getBoundingClientRect();
                return [r.left - form.left, r.top - form.top, r.width, r.height];
            };
            return [[form.width, form.height], box('InputMemo'), box('ConvertButton'),
                    box('OutputMemo')];""")
        self.assertEqual(boxes[0], [width, client_height])
        self.assertEqual([tuple(b) for b in boxes[1:]], rects)

    FORM_BOXES = """
        const box = (selector) => {
            const r = document.querySelector(selector).getBoundingClientRect();
            return [r.left, r.top, r.width, r.height];
        };
        return {form: box('#form'), input: box('#InputMemo'), button: box('#ConvertButton'),
                output: box('#OutputMemo'),
                caption: document.querySelector('#ConvertButton').innerHTML,
                names: ['#InputMemo', '#ConvertButton', '#OutputMemo .reader'].map(
                    (s) => document.querySelector(s).getAttribute('aria-label')),
                font: getComputedStyle(document.querySelector('#form')).font};"""

    def first_frame_and_started(self):
        """The form as the page's markup has it, with no script run, then as the started page
        lays it out."""
        self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.driver.get("file://" + PAGE)
            self.wait_until("return document.readyState === 'complete'", "the page did not load")
            first = self.js(self.FORM_BOXES)
        finally:
            self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        self.open()
        return first, self.js(self.FORM_BOXES)

    def test_the_form_stands_in_its_place_from_the_first_frame(self):
        first, started = self.first_frame_and_started()
        self.assertEqual(first, started)
        self.assertEqual(first["caption"], "<u>C</u>onvert Text to DuRvAnIk Source")
        self.assertEqual(first["names"],
                         ["Input text", "Convert Text to DuRvAnIk Source", "Generated source"])
        # On a phone too, where the form fills the screen.
        for width, height in ((390, 844), (320, 480)):
            with self.subTest(f"{width} x {height}"):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
                self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                            {"enabled": True, "maxTouchPoints": 5})
                try:
                    first, started = self.first_frame_and_started()
                    self.assertTrue(self.js("return document.documentElement.classList"
                                            ".contains('phone')"))
                finally:
                    self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                                {"enabled": False})
                    self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
                self.assertEqual(first, started)
                self.assertEqual(started["form"][2], width)

    def test_nothing_shifts_while_the_page_starts(self):
        for phone in (False, True):
            with self.subTest("phone" if phone else "desktop"):
                if phone:
                    self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
                    self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                                {"enabled": True, "maxTouchPoints": 5})
                try:
                    self.open()
                    self.settle()
                    shifts = self.driver.execute_async_script("""
                        const done = arguments[0];
                        new PerformanceObserver((list) => done(
                            list.getEntries().map((e) => e.value))).observe(
                            {type: 'layout-shift', buffered: true});
                        setTimeout(() => done([]), 1000);""")
                finally:
                    if phone:
                        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                                    {"enabled": False})
                        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
                self.assertLess(sum(shifts), 0.01, shifts)

    def test_typing_and_a_press_before_the_start_are_kept(self):
        # The core is held back until the test lets it go: its WebAssembly does not start.
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": """
                const instantiate = WebAssembly.instantiate;
                window.letTheCoreStart = null;
                const held = new Promise((go) => { window.letTheCoreStart = go; });
                WebAssembly.instantiate = (...args) => held.then(() => instantiate(...args));"""})
        try:
            self.driver.get("file://" + PAGE)
            self.wait_until("return document.readyState === 'complete'", "the page did not load")
            self.assertEqual(self.focused(), "InputMemo")
            ActionChains(self.driver).send_keys("AB").perform()
            self.driver.find_element(By.CSS_SELECTOR, "#ConvertButton").click()
            self.assertEqual(self.js(
                "return document.querySelector('#ConvertButton').getAttribute('aria-busy')"),
                "true")
            self.assertEqual(self.js(
                "return getComputedStyle(document.querySelector('#ConvertButton')).cursor"),
                "progress")
            self.assertNotEqual(self.js("return document.body.dataset.ready"), "true")
            self.js("letTheCoreStart()")
            self.open_loaded()
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": script["identifier"]})
        self.wait_until("return document.querySelector('#OutputMemo .reader').value !== ''",
                        "the press before the start converted nothing")
        self.assertEqual(self.js("return document.querySelector('#InputMemo').value"), "AB")
        self.assertEqual(self.output_text(), filter_output(b"AB").decode())
        self.assertIsNone(self.js(
            "return document.querySelector('#ConvertButton').getAttribute('aria-busy')"))
        self.assertEqual(self.focused(), "ConvertButton")

    def test_assistive_technology_sees_three_named_controls(self):
        self.open()
        self.driver.switch_to.active_element.send_keys("AB")
        self.press("c", [Keys.ALT])
        self.js("document.querySelector('#OutputMemo .reader').focus()")
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]

        def find(role, name):
            for node in nodes:
                if (node.get("role", {}).get("value") == role and
                        node.get("name", {}).get("value") == name and not node.get("ignored")):
                    return node
            self.fail(f"no {role} named {name!r}")

        def properties(node):
            return {p["name"]: p["value"].get("value") for p in node.get("properties", [])}

        output = properties(find("textbox", "Generated source"))
        self.assertTrue(output.get("readonly"))
        self.assertTrue(output.get("multiline"))
        self.assertTrue(output.get("focusable"))
        self.assertTrue(output.get("focused"))
        self.assertEqual(find("textbox", "Generated source")["value"]["value"],
                         filter_output(b"AB").decode())
        self.assertFalse(properties(find("textbox", "Input text")).get("readonly", False))
        button = properties(find("button", "Convert Text to DuRvAnIk Source"))
        self.assertEqual(button.get("keyshortcuts"), "Alt+C")
        self.assertEqual(len([n for n in nodes if not n.get("ignored") and
                              properties(n).get("focusable") and
                              n.get("role", {}).get("value") in ("textbox", "button")]), 3)

    def test_a_failure_shows_the_box_leaves_the_output_empty_and_the_page_goes_on(self):
        self.open(CAPPED_PAGE)
        # More codes than the page's whole memory (32 MiB).
        self.js("document.querySelector('#InputMemo').value = 'x'.repeat(33 * 1024 * 1024)")
        self.js("document.querySelector('#ConvertButton').focus()")
        self.press(Keys.SPACE)
        self.assertTrue(self.js("return document.querySelector('#failure').open"))
        self.assertEqual(self.js("return document.querySelector('#failureCaption').textContent"),
                         "Text to DuRvAnIk")
        self.assertEqual(self.js("return document.querySelector('#failureText').textContent"),
                         OUT_OF_MEMORY)
        self.assertEqual(self.js(
            "return document.querySelector('#failure svg').getAttribute('aria-label')"), "Stop")
        self.assertEqual(self.output_text(), "")
        self.press(Keys.ENTER)
        self.assertFalse(self.js("return document.querySelector('#failure').open"))
        self.js("document.querySelector('#InputMemo').value = 'ok'")
        self.press(Keys.SPACE)
        self.assertEqual(self.output_text(), filter_output(b"ok").decode())

    def test_a_text_converts_where_its_worst_case_room_cannot_be_had(self):
        self.open(CAPPED_PAGE)
        # Three bytes for each of these characters would be more than the page's memory
        # holds; their one byte each is not.
        self.js("""
            const measured = Page.convertMeasured;
            window.measured = false;
            Page.convertMeasured = function (...args) {
                window.measured = true;
                return measured.apply(this, args);
            };
            const box = document.querySelector('#InputMemo');
            box.value = 'x'.repeat(10 * 1024 * 1024);
            box.dispatchEvent(new Event('input'));""")
        self.js("document.querySelector('#ConvertButton').focus()")
        self.press(Keys.SPACE)
        self.wait_until("return document.querySelector('#OutputMemo .reader').value !== ''",
                        "no output came")
        self.assertFalse(self.js("return document.querySelector('#failure').open"))
        self.assertTrue(self.js("return window.measured"), "the worst case's room was had")
        # The reader holds the caret's line, the first, and the 20 after it; every line after
        # the first two stands for an "x" after an "x".
        first_lines = filter_output(b"x" * 64).decode().splitlines(keepends=True)[:21]
        self.assertEqual(self.output_text(), "".join(first_lines))

    def test_sixteen_mebibytes_paste_convert_and_copy_exactly(self):
        self.open()
        line = "Hello, w\u00f6rld \u20ac 0123456789\n"
        count = 16 * 1024 * 1024 // len(line.encode())
        # Pasted with Ctrl+V from the clipboard, as a user brings it.
        self.assertTrue(self.driver.execute_async_script("""
            navigator.clipboard.writeText(arguments[0].repeat(arguments[1]))
                .then(() => arguments[2](true), () => arguments[2](false));""", line, count))
        self.press("v", [Keys.CONTROL])
        self.assertEqual(self.js("return document.querySelector('#InputMemo').value.length"),
                         len(line) * count)
        self.press("c", [Keys.ALT])
        self.js("document.querySelector('#OutputMemo .reader').focus()")
        self.press("a", [Keys.CONTROL])
        self.press("c", [Keys.CONTROL])
        digest = self.driver.execute_async_script("""
            const done = arguments[0];
            navigator.clipboard.readText()
                .then((text) => crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)))
                .then((hash) => done([...new Uint8Array(hash)]
                    .map((b) => b.toString(16).padStart(2, '0')).join('')),
                      (error) => done(String(error)));""")
        codes = (line * count).replace("\n", "\r\n").encode()
        self.assertEqual(digest, hashlib.sha256(filter_output(codes)).hexdigest())

    def test_served_it_installs_and_works_offline(self):
        # The page's folder served as a site serves it, with two addresses of the site's own
        # beside it: echo, which answers with its query, and index.html?x, which the site
        # answers with another page.
        class Site(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=os.path.dirname(PAGE), **kwargs)

            def do_GET(self):
                address = urllib.parse.urlsplit(self.path)
                if address.path.endswith("/echo") or address.query == "x":
                    body = (f"query={address.query}" if address.path.endswith("/echo")
                            else "<title>another page</title>").encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                super().do_GET()

            def log_message(self, *args):
                pass

        with engines.serving(Site) as port:
            self.driver.get(f"http://127.0.0.1:{port}/index.html")
            self.open_loaded()
            manifest = self.driver.execute_async_script("""
                const done = arguments[0];
                fetch(document.querySelector('link[rel=manifest]').href)
                    .then((r) => r.json()).then(done, (e) => done(String(e)));""")
            self.assertEqual(manifest["name"], "Text to DuRvAnIk")
            self.assertIn("256x256", [icon["sizes"] for icon in manifest["icons"]])
            self.assertTrue(self.driver.execute_async_script(
                "navigator.serviceWorker.ready.then(() => arguments[0](true));"))
            # Opened again, the page is the worker's to answer.
            self.driver.get(f"http://127.0.0.1:{port}/index.html")
            self.open_loaded()
            self.assertTrue(self.js("return navigator.serviceWorker.controller !== null"))
            # An address that is not the page's own goes to the site, query and all.
            for query in ("a=1", "a=2"):
                self.assertEqual(self.driver.execute_async_script(
                    "fetch('echo?' + arguments[0]).then((r) => r.text()).then(arguments[1],"
                    " (e) => arguments[1](String(e)));", query), "query=" + query)
            # The page with a query is the page kept, and what the site answers there never
            # replaces it.
            self.driver.get(f"http://127.0.0.1:{port}/index.html?x")
            self.open_loaded()
            self.driver.get(f"http://127.0.0.1:{port}/index.html")
            self.open_loaded()
        # The site is gone: the page comes from what the service worker kept, with a query
        # added to its address too.
        for address in ("index.html", "index.html?from=a-link", "index.html?x"):
            self.driver.get(f"http://127.0.0.1:{port}/{address}")
            self.open_loaded()
            self.driver.switch_to.active_element.send_keys("AB")
            self.press("c", [Keys.ALT])
            self.assertEqual(self.output_text(), filter_output(b"AB").decode())

if __name__ == "__main__":
    engines.run_tests([sys.argv[0]] + sys.argv[5:])
