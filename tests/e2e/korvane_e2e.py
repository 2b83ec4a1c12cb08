#!/usr/bin/env python3
"""End-to-end checks of the real program on a private X display.

Each check copies the built program folder to a temporary folder, starts
Xvfb on a free display (-displayfd) with openbox, runs korvane there with
its own HOME and XDG folders, drives it with xdotool and reads the result
from the files it writes and from the X server. Every wait polls with a
time-out; a failed check keeps a screenshot and the program's output in
the artifacts folder.

Usage: korvane_e2e.py --program-dir DIR --artifacts DIR CHECK
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768
TIMEOUT = 20.0  # seconds for any one thing to happen


class CheckFailed(Exception):
    pass


_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
PR_SET_PDEATHSIG = 1


def _die_with_runner():
    """Runs in each child before exec: when this script is killed (a ctest
    time-out), the kernel ends the child too, so no Xvfb, window manager or
    program outlives the check."""
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(args, **kwargs):
    """Starts a child that reads nothing and dies with this script."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.Popen(args, preexec_fn=_die_with_runner, **kwargs)


def poll(what, fn, timeout=TIMEOUT, interval=0.05):
    """Calls fn until it returns something true; fails after the time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > deadline:
            raise CheckFailed("timed out waiting for " + what)
        time.sleep(interval)


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)

def expect_ended(proc, what):
    """Waits for a copy of the program to end by itself, with exit code 0."""
    try:
        rc = proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise CheckFailed("%s did not end" % what)
    expect(rc == 0, "%s ended with %d" % (what, rc))


TREE_LINE = re.compile(
    r'^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


class Session:
    """A private display with a window manager, and one program folder."""

    def __init__(self, program_dir, artifacts, name, home=None):
        self.prog_source = program_dir
        self.artifacts = artifacts
        self.name = name
        # A blank in the program folder's path, as in many users' folders.
        self.root = tempfile.mkdtemp(prefix="kv e2e-")
        self.procs = []
        self.korvane = []
        self.display = None
        try:
            self._start(program_dir, home)
        except BaseException:
            self.close(failed=True)
            raise

    def _start(self, program_dir, home):
        self.prog = os.path.join(self.root, "Korvane")
        shutil.copytree(program_dir, self.prog)
        # Sessions given the same home are the same user on two displays.
        self.home = home or os.path.join(self.root, "home")
        runtime = os.path.join(self.home, ".run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        read_fd, write_fd = os.pipe()
        xvfb = spawn(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise CheckFailed("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        wm = spawn(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        poll("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

    # ---- processes -----------------------------------------------------------
    def run(self, args, check=False):
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise CheckFailed("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def send_keys(self, wid, keys, delay=None):
        """Sends keys to a window. A key that closes the window at its press
        leaves its release no window to reach: xdotool then fails, which
        counts as a failure only while the window is still there."""
        args = ["xdotool", "key", "--window", wid] + (["--delay", str(delay)] if delay else []) + keys.split()
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if result.returncode != 0 and self.info(wid)["viewable"]:
            raise CheckFailed("%s failed: %s" % (" ".join(args), result.stderr.strip()))

    def start_korvane(self):
        log = open(os.path.join(self.root, "korvane-%d.log" % len(self.korvane)), "w")
        proc = spawn([os.path.join(self.prog, "korvane")], env=self.env, cwd=self.root,
                     stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.korvane.append(proc)
        return proc

    def close(self, failed):
        try:
            if failed:
                self.keep_artifacts()
        finally:
            for proc in reversed(self.korvane + self.procs):
                if proc.poll() is None:
                    proc.send_signal(signal.SIGTERM)
                    try:
                        proc.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
            shutil.rmtree(self.root, ignore_errors=True)

    def screenshot(self, name):
        """Keeps a picture of the whole display in the artifacts folder."""
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, "%s-%s.png" % (self.name, name))
        self.run(["import", "-window", "root", path])
        return path

    def keep_artifacts(self):
        """A screenshot of the display and the program's output; a failure
        here never keeps the processes from being ended."""
        try:
            os.makedirs(self.artifacts, exist_ok=True)
            if self.display:
                shot = os.path.join(self.artifacts, self.name + ".png")
                subprocess.run(["import", "-display", self.display, "-window", "root", shot],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
            for entry in os.listdir(self.root):
                if entry.endswith(".log"):
                    shutil.copy(os.path.join(self.root, entry),
                                os.path.join(self.artifacts, "%s-%s" % (self.name, entry)))
            print("artifacts kept in", self.artifacts)
        except Exception as e:  # noqa: BLE001 - the check has failed already
            print("could not keep the artifacts:", e)

    # ---- windows -------------------------------------------------------------
    def windows(self):
        """Every window of the tree: id, title, width, height, x, y (absolute)."""
        found = []
        for line in self.run(["xwininfo", "-root", "-tree"]).splitlines():
            m = TREE_LINE.match(line)
            if m:
                found.append({"id": m.group(1), "title": m.group(2), "w": int(m.group(4)), "h": int(m.group(5)),
                              "x": int(m.group(8)), "y": int(m.group(9))})
        return found

    def info(self, wid):
        text = self.run(["xwininfo", "-id", wid])
        return {"viewable": "Map State: IsViewable" in text,
                "override": "Override Redirect State: yes" in text}

    def pid_of(self, wid):
        m = re.search(r"= (\d+)", self.run(["xprop", "-id", wid, "_NET_WM_PID"]))
        return int(m.group(1)) if m else None

    def korvane_windows(self, proc, title=None):
        out = []
        for w in self.windows():
            if title is not None and w["title"] != title:
                continue
            if self.pid_of(w["id"]) == proc.pid:
                w.update(self.info(w["id"]))
                out.append(w)
        return out

    def toolbar(self, proc):
        """The shown toolbar: a viewable window placed exactly (no frame)."""
        for w in self.korvane_windows(proc):
            if w["viewable"] and w["override"] and w["h"] > 10 and w["title"] != "Korvane":
                return w
        return None

    def message_box(self, proc):
        """A shown message box of the program, captioned "Korvane"."""
        for w in self.korvane_windows(proc, "Korvane"):
            if w["viewable"] and not w["override"]:
                return w
        return None

    def answer(self, proc, keys):
        box = poll("a message box", lambda: self.message_box(proc))
        self.run(["xdotool", "windowactivate", "--sync", box["id"]])
        self.send_keys(box["id"], keys)
        poll("the message box to close", lambda: not self.info(box["id"])["viewable"])

    def minimize_window(self, proc):
        """The hidden window titled "Korvane" by which a second start finds the first."""
        for w in self.korvane_windows(proc, "Korvane"):
            if not w["viewable"]:
                return w
        return None

    def send_delete_window(self, wid):
        """What closing a taskbar entry sends: WM_PROTOCOLS / WM_DELETE_WINDOW."""
        self.send_client_message(wid, b"WM_PROTOCOLS", [b"WM_DELETE_WINDOW"])

    def send_client_message(self, wid, message_type, data, to_root=False):
        """Sends a 32-bit ClientMessage about window wid (hex), to the window
        itself or, with to_root, to the root window as a request to the window
        manager. Items of data given as bytes are atom names."""
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        dpy = x11.XOpenDisplay(self.display.encode())
        expect(dpy, "cannot open " + self.display)
        ev = Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = int(wid, 16)
        ev.xclient.message_type = x11.XInternAtom(dpy, message_type, 0)
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.data[i] = x11.XInternAtom(dpy, value, 0) if isinstance(value, bytes) else value
        if to_root:
            mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
            x11.XSendEvent(dpy, x11.XDefaultRootWindow(dpy), 0, mask, ctypes.byref(ev))
        else:
            x11.XSendEvent(dpy, int(wid, 16), 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
        x11.XCloseDisplay(dpy)

    # ---- files ---------------------------------------------------------------
    def path(self, *parts):
        return os.path.join(self.prog, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def find(self, folder, name):
        """The entry of folder named `name` whatever its case, or None."""
        for entry in os.listdir(folder):
            if entry.lower() == name.lower():
                return os.path.join(folder, entry)
        return None


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line.strip()
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
    return keys


def options(*on):
    s = ["0"] * 32
    for pos in on:
        s[pos - 1] = "1"
    return "".join(s).encode()


FIRST_START_OPTIONS = options(1, 2, 4, 16, 21, 24, 32)


def first_start(s, answer="alt+y"):
    """Starts the program in a fresh folder and answers the start-up question."""
    proc = s.start_korvane()
    s.answer(proc, answer)
    poll("the first-start options to be saved", lambda: os.path.exists(s.path("kvane300.dat")) and
         s.read("kvane300.dat") == FIRST_START_OPTIONS)
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the hidden window titled Korvane", lambda: s.minimize_window(proc))
    return proc, toolbar


def first_start_then_no_menus(s):
    """A first start, ended by closing its taskbar window; then every menu
    file it wrote (and the listings of folder entries) removed, for a check
    that writes menu files of its own. Returns the Menus folder."""
    proc, _ = first_start(s, "alt+n")
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first start")
    menus = s.path("Menus")
    for name in os.listdir(menus):
        if name.upper().endswith((".MNU", ".BTN", ".MFD")):
            os.remove(os.path.join(menus, name))
    return menus


# ---- checks ---------------------------------------------------------------------

def menu_records(path):
    """The (title, icon, command) of each 570-byte record of a menu file."""
    with open(path, "rb") as f:
        data = f.read()
    return [tuple(data[i + a:i + b].decode("utf-8", "replace").strip(" ") for a, b in ((0, 50), (50, 310), (310, 570)))
            for i in range(0, len(data) - 569, 570)]


def check_first_start(s):
    # An installed application in a system data folder of its own, ahead
    # of the machine's; the user's own applications folder stays empty.
    apps = os.path.join(s.root, "system", "applications")
    os.makedirs(apps)
    viewer = os.path.join(apps, "kv-e2e-viewer.desktop")
    with open(viewer, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=E2E Viewer\nExec=true\n")
    s.env["XDG_DATA_DIRS"] = os.path.join(s.root, "system") + ":/usr/local/share:/usr/share"
    proc, toolbar = first_start(s)
    # The toolbar: 22 px buttons in a strip 2 px shorter than their row, its
    # top 6 px above the screen, over the title bars at the right, ending
    # left of the three caption buttons of a maximised window.
    expect(toolbar["y"] == -6, "toolbar top %d, not -6" % toolbar["y"])
    expect(toolbar["h"] == 24, "toolbar height %d, not 24" % toolbar["h"])
    right = toolbar["x"] + toolbar["w"]
    expect(SCREEN_W // 2 < right <= SCREEN_W - 3 * 16, "toolbar ends at %d" % right)

    # Files of the first start.
    expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options %r" % s.read("kvane300.dat"))
    icons = [n for n in os.listdir(s.path("Icons")) if not n.lower().endswith(".dat")]
    expect(len(icons) > 0, "Icons/ was not unpacked")
    expect(s.find(s.path("Icons"), "W95MBX02.ICO") is not None, "the fallback icon was not unpacked")
    menus = [n for n in os.listdir(s.path("Menus")) if n.upper().endswith((".MNU", ".BTN"))]
    expect(len(menus) > 0, "no sample entries in Menus/")
    # The sample set: the two modules first, each program on one button,
    # and a Programs menu offering the installed applications.
    buttons = [menu_records(os.path.join(s.path("Menus"), n))[0] for n in sorted(menus) if n.upper().endswith(".BTN")]
    expect([b[0] for b in buttons[:2]] == ["Net Search", "Find Files"], "single buttons %r" % buttons)
    commands = [b[2] for b in buttons]
    expect(len(set(commands)) == len(commands), "two single buttons start one program: %r" % buttons)
    own_apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    expect(not os.path.isdir(own_apps) or not os.listdir(own_apps), "the user's applications folder is not empty")
    sets = {}
    for n in menus:
        if n.upper().endswith(".MNU"):
            recs = menu_records(os.path.join(s.path("Menus"), n))
            sets[recs[0][0]] = recs
    expect(set(sets) >= {"Desktop", "Programs", "Documents", "Settings"}, "menus %r" % sorted(sets))
    expect(("E2E Viewer", viewer, viewer) in sets["Programs"], "Programs: %r" % sets["Programs"])
    shipped = s.find(s.prog, "anetsrch.org")
    if shipped:
        with open(shipped, "rb") as f:
            expect(s.read("netsrch.ini") == f.read(), "netsrch.ini is not the shipped engine list")

    # Yes to the start-up question: a valid desktop entry in the autostart
    # folder that starts the program folder's executable there.
    link = os.path.join(s.env["XDG_CONFIG_HOME"], "autostart", "Korvane.desktop")
    poll("the start-up link", lambda: os.path.exists(link))
    result = subprocess.run(["desktop-file-validate", link], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=TIMEOUT)
    expect(result.returncode == 0 and not result.stdout.strip(),
           "the start-up link is no valid desktop entry: " + result.stdout + result.stderr)
    entry = desktop_entry(link)
    expect(entry.get("Type") == "Application", "start-up link: %r" % entry)
    expect(shlex.split(entry.get("Exec", "")) == [os.path.join(s.prog, "korvane")], "start-up link: %r" % entry)
    expect(entry.get("Path") == s.prog, "start-up link: %r" % entry)
    expect(proc.poll() is None, "the program ended")


def check_second_start(s):
    first, toolbar = first_start(s, "alt+n")
    # Another program has the focus; the hand-over makes the toolbar active.
    other = spawn(["xmessage", "-title", "kv-e2e-other", "another program"], env=s.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(other)
    other_win = poll("another program's window", lambda: [
        w for w in s.windows() if w["title"] == "kv-e2e-other" and s.info(w["id"])["viewable"]])[0]
    focus = lambda: int(s.run(["xdotool", "getwindowfocus"]).strip() or "0")
    s.run(["xdotool", "windowactivate", "--sync", other_win["id"]])
    poll("the focus on the other program", lambda: focus() == int(other_win["id"], 16))

    second = s.start_korvane()
    expect_ended(second, "the second copy")
    expect(s.message_box(first) is None, "the first copy shows a message box")
    expect(not s.korvane_windows(second), "the second copy made windows")

    poll("the toolbar to become the active window", lambda: focus() == int(toolbar["id"], 16))
    expect(s.toolbar(first) is not None, "the toolbar is not shown")
    expect(first.poll() is None, "the first copy ended")


def check_exit_saves(s):
    proc, toolbar = first_start(s, "alt+n")
    os.remove(s.path("kvane300.dat"))
    position = s.find(s.prog, "toolbarp.dat")
    if position:
        os.remove(position)
    window = s.minimize_window(proc)
    s.send_delete_window(window["id"])
    expect_ended(proc, "the program")
    expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options at exit %r" % s.read("kvane300.dat"))
    saved = s.read("toolbarp.dat")
    expect(len(saved) >= 4, "toolbarp.dat holds %d bytes" % len(saved))
    left_twips = struct.unpack("<f", saved[:4])[0]
    expect(abs(left_twips - toolbar["x"] * 15) <= 15, "saved left %r for a toolbar at %d px" % (left_twips, toolbar["x"]))

    # The next start is no first start: it asks nothing and shows the
    # toolbar where it was.
    again = s.start_korvane()
    bar = poll("the toolbar of the next start", lambda: s.toolbar(again))
    poll("the next start to finish", lambda: s.minimize_window(again))
    expect(abs(bar["x"] - toolbar["x"]) <= 1, "toolbar at %d, was at %d" % (bar["x"], toolbar["x"]))
    expect(s.message_box(again) is None, "the next start asks a question")


def check_two_displays(s):
    """One copy per user and display: the same user may run a copy on each
    of two displays, and a second start on either hands over to its own."""
    first, toolbar = first_start(s, "alt+n")
    other = Session(s.prog_source, s.artifacts, s.name + "-second-display", home=s.home)
    failed = True
    try:
        expect(other.display != s.display, "one display for both sessions")
        on_other = other.start_korvane()
        other.answer(on_other, "alt+n")
        poll("the toolbar on the second display", lambda: other.toolbar(on_other))
        expect(on_other.poll() is None, "the copy on the second display ended")

        again = s.start_korvane()
        expect_ended(again, "a second start on the first display")
        expect(first.poll() is None and on_other.poll() is None, "a running copy ended")
        expect(other.message_box(on_other) is None and s.message_box(first) is None, "a copy shows a message box")
        failed = False
    finally:
        other.close(failed)


CHECKS = {
    "first_start": check_first_start,
    "second_start": check_second_start,
    "two_displays": check_two_displays,
    "exit_saves": check_exit_saves,
}


def all_checks():
    """The checks of this file and of every e2e_*.py beside it.

    Each of those modules imports what it needs from this one and holds a
    CHECKS dictionary of its own; its first line names the checks for ctest
    ("# checks: a b c")."""
    import importlib.util
    checks = dict(CHECKS)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.modules.setdefault("korvane_e2e", sys.modules[__name__])
    sys.path.insert(0, here)
    for name in sorted(os.listdir(here)):
        if name.startswith("e2e_") and name.endswith(".py"):
            spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(here, name))
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            checks.update(module.CHECKS)
    return checks


def main():
    checks = all_checks()
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("check", choices=sorted(checks))
    args = parser.parse_args()
    # A terminated run still ends its processes and keeps its artifacts.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xev", "xmessage", "import", "desktop-file-validate"):
        if shutil.which(tool) is None:
            print("missing tool:", tool)
            return 1
    session = Session(args.program_dir, args.artifacts, args.check)
    failed = True
    try:
        checks[args.check](session)
        failed = False
        print("PASS", args.check)
        return 0
    except CheckFailed as e:
        print("FAIL", args.check + ":", e)
        return 1
    finally:
        session.close(failed)


if __name__ == "__main__":
    sys.exit(main())
