#!/usr/bin/python3
"""What the program costs while nobody uses it, against the platform's own text box, in one
run: 60 s idle with the focus in the output box, whose caret the program draws, against the
platform's text box with the focus, for the Linux window and the Windows window under Wine
(their own input box, the toolkit's and the system's) and for the page in Chromium, Firefox
and WebKitGTK (a page of a text area alone that holds the same lines, in a browser of its
own). Each figure is the CPU time and the wakeups (the times a thread was put on a processor)
of the program's processes over the 60 s, read from /proc, with the text "AB" converted. Runs
on an X display with a window manager (on_desktop.sh gives one).

Usage: idle.py LINUX_PROGRAM WINDOWS_PROGRAM PAGE [SUBJECT ...]
SUBJECT is linux, windows, chromium, firefox or webkitgtk; all of them by default.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import engines  # noqa: E402

LINUX, WINDOWS, PAGE = sys.argv[1:4]
SUBJECTS = sys.argv[4:] or ["linux", "windows", "chromium", "firefox", "webkitgtk"]
IDLE = 60
# After a change of focus, for the windows' own drawing to be done.
SETTLE = 3
# The plain page's text area holds what the output box shows for "AB", in as few rows, so that
# it has a scroll bar too: WebKitGTK animates a bar that has just come for some seconds.
PLAIN_PAGE = """<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>Plain DuRvAnIk</title></head><body><textarea autofocus rows="5">{
0&lt;.

1&lt;,2&lt;.3&lt;,4&lt;,5&lt;,6&lt;,7&lt;,8&lt;.9&lt;.
7&lt;78&lt;89&lt;.
}
</textarea></body></html>"""


def children():
    parents = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    parents.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]),
                                       []).append(int(pid))
            except OSError:
                pass
    return parents


def descendants(root):
    tree = children()
    found, todo = [], list(tree.get(root, []))
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += tree.get(pid, [])
    return found


def usage(pids):
    """CPU nanoseconds and wakeups of every thread of pids so far."""
    cpu = wakeups = 0
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                    run, _, slices = map(int, stat.read().split())
            except OSError:
                continue
            cpu += run
            wakeups += slices
    return cpu, wakeups


def idle(pids_of):
    """CPU milliseconds and wakeups over IDLE seconds of the processes pids_of() gives."""
    time.sleep(SETTLE)
    pids = pids_of()
    cpu0, wakeups0 = usage(pids)
    time.sleep(IDLE)
    cpu1, wakeups1 = usage(pids)
    return (cpu1 - cpu0) / 1e6, wakeups1 - wakeups0


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True,
                          text=True).stdout


def desktop_window(command, pids_of):
    """The window started by command, idle with the focus in the output box and then in the
    input box: the figures of both."""
    app = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(
            ["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
             "^Text to DuRvAnIk$"], capture_output=True, text=True).stdout.split()[0]
        xdotool("windowactivate", "--sync", window)
        time.sleep(1)
        xdotool("type", "--delay", "50", "AB")
        xdotool("key", "--delay", "100", "alt+c", "Tab", "Tab")
        output = idle(lambda: pids_of(app.pid))
        xdotool("key", "--delay", "100", "shift+Tab", "shift+Tab")
        plain = idle(lambda: pids_of(app.pid))
        xdotool("key", "alt+F4")
        app.wait(30)
        return output, plain
    finally:
        if app.poll() is None:
            app.kill()


def linux():
    return desktop_window([LINUX], lambda pid: [pid])


def windows():
    prefix = tempfile.mkdtemp()
    os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], capture_output=True)

    def wine_processes(_):
        # The program and the server, not whatever names the program among its arguments.
        found = subprocess.run(["pgrep", "-f", r"^[^ ]*(text2durvanik\.exe|wineserver)"],
                               capture_output=True, text=True).stdout.split()
        return [int(pid) for pid in found]

    try:
        return desktop_window(["wine", WINDOWS], wine_processes)
    finally:
        subprocess.run(["wineserver", "-k"], capture_output=True)
        subprocess.run(["rm", "-rf", prefix])


def browser(name, url, focus_output):
    engine = engines.ENGINES[name](**({} if name == "webkitgtk" else {"headless": False}))
    try:
        engine.open(url)
        if focus_output:
            engine.wait_until("return document.body.dataset.ready === 'true'", 120)
        engine.keys(["A"], ["B"])
        if focus_output:
            engine.keys([engines.ALT, "c"])
            x, y = engine.js("""
                const box = document.querySelector('#OutputMemo').getBoundingClientRect();
                return [box.left + box.width / 2, box.top + box.height / 2];""")
            engine.click(x, y)
        root = engine.process.pid if name == "firefox" else engine.driver.service.process.pid
        return idle(lambda: descendants(root))
    finally:
        engine.quit()


def page(name):
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "plain.html")
        with open(plain, "w") as out:
            out.write(PLAIN_PAGE)
        return browser(name, "file://" + PAGE, True), browser(name, "file://" + plain, False)


def main():
    rows = []
    for subject in SUBJECTS:
        output, plain = linux() if subject == "linux" else windows() \
            if subject == "windows" else page(subject)
        rows.append((subject, output, plain))
        print(f"  measured {subject}", file=sys.stderr, flush=True)
    print(f"Idle for {IDLE} s: CPU ms and wakeups of the program's processes, the output box "
          "focused against the platform's text box")
    print(f"{'subject':>10} {'output CPU':>11} {'plain CPU':>10} {'output wakeups':>15} "
          f"{'plain wakeups':>14} {'CPU ratio':>10} {'wakeup ratio':>13}")
    for subject, (cpu, wakeups), (plain_cpu, plain_wakeups) in rows:
        print(f"{subject:>10} {cpu:>11.1f} {plain_cpu:>10.1f} {wakeups:>15} {plain_wakeups:>14} "
              f"{cpu / max(plain_cpu, 1e-9):>9.2f}x {wakeups / max(plain_wakeups, 1):>12.2f}x")


if __name__ == "__main__":
    main()
