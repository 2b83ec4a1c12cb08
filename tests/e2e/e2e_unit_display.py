# checks: unit_tests_leave_the_display
"""No unit test reads or changes the display of whoever runs it.

unit_tests_leave_the_display: the unit tests that reached a display (the
drops on the toolbar, an outside drag over it, and the dialogs that hand the
focus on: their page-title search, their wait for the window manager's
focus, found by a run of every unit test with a connection watch) run with
$DISPLAY naming a desktop, with openbox and a window titled "Untitled 1 -
Mousepad" shown, as a user's desktop has. They pass, and the display server
saw no connection from them (its audit trail), so nothing on it was read or
changed. Before, the platform layer opened a connection of its own under the
tests' offscreen platform: the page-title search took the desktop's window
for the page's, and ToolbarDrops.WebLinksWaitForTheEventLoopEachOnce failed
whenever a window's title held " - ".

The test programs are looked for in $KV_UNIT_TEST_DIR (the build's tests
folder, or one folder holding them).
"""

import os
import subprocess

from korvane_e2e import CheckFailed, expect, poll, spawn, TIMEOUT

# The programs, and the tests of each that reached a display.
REACHED = [
    ("toolbar", "toolbar_tests", "ToolbarDrops.*:OutsideDrag.*"),
    ("dialogs", "dialogs_tests", "PropertiesItem.*:WebLink.*:MenuButtons.*"),
]


def test_program(folder, name):
    for path in (os.path.join(os.environ.get("KV_UNIT_TEST_DIR", ""), folder, name),
                 os.path.join(os.environ.get("KV_UNIT_TEST_DIR", ""), name)):
        if os.access(path, os.X_OK):
            return path
    raise CheckFailed("no %s in $KV_UNIT_TEST_DIR (%r)" % (name, os.environ.get("KV_UNIT_TEST_DIR")))


def connections(s):
    """The clients the display server saw connect so far."""
    with open(s.audit) as f:
        return [line.strip() for line in f if " connected from " in line]


def check_unit_tests_leave_the_display(s):
    desktop = spawn(["xmessage", "-title", "Untitled 1 - Mousepad", "a document"], env=s.env,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(desktop)
    window = poll("the desktop's window", lambda: [
        w for w in s.windows() if w["title"] == "Untitled 1 - Mousepad" and s.info(w["id"])["viewable"]])[0]
    s.activate(window["id"])
    focus = s.focus()
    seen = connections(s)
    # As from a terminal of that desktop: its display, and the caller's
    # folders (the test programs make their own).
    env = dict(os.environ, DISPLAY=s.display)
    for folder, name, tests in REACHED:
        for attempt in (1, 2):
            run = subprocess.run([test_program(folder, name), "--gtest_filter=" + tests], env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10 * TIMEOUT)
            failed = [line for line in run.stdout.splitlines() if line.startswith("[  FAILED  ]")]
            expect(run.returncode == 0, "%s %s, run %d, failed: %s" % (name, tests, attempt, failed or run.stderr[-2000:]))
            now = connections(s)
            expect(now == seen, "%s %s, run %d, connected to the display: %r" % (name, tests, attempt, now[len(seen):]))
    expect(s.focus() == focus, "the focus moved")
    expect(s.windows() and [w for w in s.windows() if w["id"] == window["id"]][0]["title"] == window["title"],
           "the desktop's window changed")


check_unit_tests_leave_the_display.session_options = {"audit": True}


CHECKS = {
    "unit_tests_leave_the_display": check_unit_tests_leave_the_display,
}
