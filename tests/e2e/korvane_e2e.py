#!/usr/bin/env python3
"""End-to-end checks of the real program on a private X display.

Each check copies the built program folder to a temporary folder, starts
Xvfb on a free display (-displayfd) with openbox, runs korvane there with
its own HOME and XDG folders, drives it with xdotool and reads the result
from the files it writes and from the X server. Every wait polls with a
time-out; a failed check keeps a screenshot and the program's output in
the artifacts folder.

Each check copies only the files the build puts in the program folder
(the list given by --program-files): a folder the user has run the program
in holds their settings and menus too, and the checks start from a first
start whatever it holds, without changing it.

Every wait is for a state the program must reach; its deadline is there
only to end a run that has hung, and allows for a slow, loaded machine. A
message box is waited for as long as the program is at work (a first
start asks its question once it has written its whole folder).
KV_E2E_TIME_SCALE (a factor, 1 by default) stretches every deadline on a
slower machine still.

Usage: korvane_e2e.py --program-dir DIR [--program-files LIST] --artifacts DIR CHECK
"""

import argparse
import ctypes
import ctypes.util
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768


def _time_scale():
    try:
        scale = float(os.environ.get("KV_E2E_TIME_SCALE", "1"))
    except ValueError:
        scale = 1.0
    return scale if scale > 0 else 1.0


TIME_SCALE = _time_scale()


def seconds(n):
    """A deadline of n seconds on this machine: n stretched by KV_E2E_TIME_SCALE."""
    return n * TIME_SCALE


# Seconds for any one thing to happen: only a run that has hung takes
# that long, so it is generous (a click's menu, window or box comes within
# a second on an idle machine, and within tens of seconds on a busy one).
TIMEOUT = seconds(60.0)
# The longest a wait may follow a program that is at work (poll's `busy`).
LONGEST = seconds(300.0)

# The program folder's files as the build installs them (absolute paths),
# or None to copy the whole folder given.
PROGRAM_FILES = None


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


def poll(what, fn, timeout=None, interval=0.05, busy=None):
    """Calls fn until it returns something true; fails after the time-out
    (TIMEOUT unless given; a given one is stretched by the time scale).
    With busy, a function whose value changes while the state is on its
    way (what the program has read and written), the time-out counts from
    its last change, up to LONGEST in all: a slow start that goes on is
    waited for, one that stands still fails."""
    limit = TIMEOUT if timeout is None else seconds(timeout)
    start = time.monotonic()
    deadline = start + limit
    last = busy() if busy else None
    while True:
        value = fn()
        if value:
            return value
        now = time.monotonic()
        if busy:
            moved = busy()
            if moved != last:
                last, deadline = moved, min(now + limit, start + LONGEST)
        if now > deadline:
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


def copy_program(program_dir, target):
    """A pristine program folder at target: the files the build installs
    (PROGRAM_FILES), or without that list the whole of program_dir."""
    if PROGRAM_FILES is None:
        shutil.copytree(program_dir, target)
        return
    os.makedirs(target)
    for path in PROGRAM_FILES:
        shutil.copy2(path, os.path.join(target, os.path.basename(path)))


def read_program_files(list_path):
    """The paths listed one a line in list_path; each must exist."""
    with open(list_path, encoding="utf-8") as f:
        paths = [line.strip() for line in f if line.strip()]
    missing = [p for p in paths if not os.path.isfile(p)]
    if not paths or missing:
        raise CheckFailed("the program folder's files are not built: %r" % (missing or list_path))
    return paths


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window can go away between two requests about it: its errors are
# ignored (the default handler would end this script).
_ignore_x_errors = _XErrorHandler(lambda display, event: 0)
_x11 = None


def libx11():
    global _x11
    if _x11 is None:
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetAtomName.restype = ctypes.c_void_p
        x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
            [ctypes.POINTER(ctypes.c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [_XErrorHandler]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler(_ignore_x_errors)
        _x11 = x
    return _x11


_xtst = None


def libxtst():
    global _xtst
    if _xtst is None:
        t = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        _xtst = t
    return _xtst


class XDisplay:
    """One connection to a display for reading its windows: a whole tree
    is read in a few milliseconds, so a poll sees short-lived states (a
    tip, a window shown again) and costs the loaded machine little."""

    IS_VIEWABLE = 2

    def __init__(self, name):
        self.x = libx11()
        self.dpy = self.x.XOpenDisplay(name.encode())
        if not self.dpy:
            raise CheckFailed("cannot open the display " + name)
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self._atoms = {}

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.x.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        p = self.x.XGetAtomName(self.dpy, atom)
        if not p:
            return None
        name = ctypes.string_at(p).decode("latin-1")
        self.x.XFree(p)
        return name

    def prop(self, wid, name):
        """A property's (format, items) or None when the window has none:
        items as bytes for format 8, else as a list of numbers."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, wid, self.atom(name), 0, 4096, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if kind.value == 0:
                return None
            if fmt.value == 8:
                return 8, ctypes.string_at(data.value, count.value)
            ctype = ctypes.c_ushort if fmt.value == 16 else ctypes.c_ulong
            return fmt.value, list((ctype * count.value).from_address(data.value))
        finally:
            self.x.XFree(data)

    def title(self, wid):
        for name in ("_NET_WM_NAME", "WM_NAME"):
            value = self.prop(wid, name)
            if value and value[0] == 8:
                return value[1].decode("utf-8" if name == "_NET_WM_NAME" else "latin-1", "replace")
        return None

    def attributes(self, wid):
        a = _WindowAttributes()
        return a if self.x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(a)) else None

    def children(self, wid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        found = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return found

    def window(self, wid):
        """id, title, width, height, absolute x and y, viewable, override;
        None for a window that is gone."""
        a = self.attributes(wid)
        if a is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.dpy, wid, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                            ctypes.byref(child)):
            return None
        return {"id": "0x%x" % wid, "title": self.title(wid), "w": a.width, "h": a.height,
                "x": x.value - a.border_width, "y": y.value - a.border_width,
                "viewable": a.map_state == self.IS_VIEWABLE, "override": bool(a.override_redirect)}

    def tree(self, wid=None):
        """Every window under wid (the root), topmost first, each followed by
        its own children: the order of xwininfo -tree."""
        out = []
        for child in reversed(self.children(self.root if wid is None else wid)):
            w = self.window(child)
            if w is not None:
                out.append(w)
                out.extend(self.tree(child))
        return out

    def pid(self, wid):
        value = self.prop(wid, "_NET_WM_PID")
        return value[1][0] if value and value[0] == 32 and value[1] else None

    def focus(self):
        """The window that holds the keyboard focus (a number)."""
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value

    def pointer(self):
        """The pointer's place on the screen (x, y)."""
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
        self.x.XQueryPointer(self.dpy, self.root, ctypes.byref(root), ctypes.byref(child), ctypes.byref(x),
                             ctypes.byref(y), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return x.value, y.value

    def window_types(self, wid):
        value = self.prop(wid, "_NET_WM_WINDOW_TYPE")
        if not value or value[0] != 32:
            return []
        return [self.atom_name(a) for a in value[1]]


class _FocusChangeEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("mode", ctypes.c_int),
                ("detail", ctypes.c_int)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xfocus", _FocusChangeEvent), ("xclient", _ClientMessage),
                ("xproperty", _PropertyEvent), ("pad", ctypes.c_long * 24)]


class EventWatch:
    """The events of one window (None: the root) that `mask` asks for, as
    the X server reports them, in order, to a connection of the watch's
    own: none is missed, however short the state it tells of."""

    def __init__(self, s, wid, mask):
        self.xd = XDisplay(s.display)
        self.wid = self.xd.root if wid is None else wid
        self.xd.x.XSelectInput(self.xd.dpy, self.wid, mask)
        self.xd.x.XSync(self.xd.dpy, 0)

    def close(self):
        self.xd.close()

    def pending(self):
        """Each event come since the last call, in order (one object,
        filled anew for each)."""
        event = XEvent()
        while self.xd.x.XPending(self.xd.dpy):
            self.xd.x.XNextEvent(self.xd.dpy, ctypes.byref(event))
            yield event


class FocusWatch(EventWatch):
    """The keyboard focus leaving and reaching one window, as the X server
    reports it to a connection of the watch's own (FocusOut, FocusIn): a
    wait for the focus to come back after it left misses no absence,
    however short. Changes within the window, and those of a grab (an open
    pop-up menu), do not count."""

    FOCUS_IN, FOCUS_OUT = 9, 10
    FOCUS_CHANGE_MASK = 1 << 21
    NORMAL, WHILE_GRABBED = 0, 3  # modes
    INFERIOR, POINTER = 2, 5  # details that are no change of the window's own focus

    def __init__(self, s, wid):
        self.changes = []
        super().__init__(s, int(wid, 16), self.FOCUS_CHANGE_MASK)

    def read(self):
        """Every change so far, "out" or "in", in order."""
        for event in self.pending():
            f = event.xfocus
            if event.type in (self.FOCUS_IN, self.FOCUS_OUT) and f.window == self.wid and \
                    f.mode in (self.NORMAL, self.WHILE_GRABBED) and f.detail not in (self.INFERIOR, self.POINTER):
                self.changes.append("in" if event.type == self.FOCUS_IN else "out")
        return self.changes

    def came_back(self):
        """Whether the window lost the focus and got it again since the
        watch began."""
        changes = self.read()
        return "out" in changes and "in" in changes[changes.index("out"):]


class Session:
    """A private display with a window manager, and one program folder."""

    def __init__(self, program_dir, artifacts, name, home=None, tcp=False, audit=False):
        """With `tcp`, the display server listens on TCP too (the display
        can be named "127.0.0.1:N"); with `audit`, it writes every client's
        connection and disconnection to the file `self.audit` (its audit
        trail)."""
        self.prog_source = program_dir
        self.artifacts = artifacts
        self.name = name
        # A blank in the program folder's path, as in many users' folders.
        self.root = tempfile.mkdtemp(prefix="kv e2e-")
        self.procs = []
        self.korvane = []
        self.display = None
        self._xdisplay = None
        try:
            self._start(program_dir, home, tcp, audit)
        except BaseException:
            self.close(failed=True)
            raise

    def _start(self, program_dir, home, tcp, audit):
        self.prog = os.path.join(self.root, "Korvane")
        copy_program(program_dir, self.prog)
        # Sessions given the same home are the same user on two displays.
        self.home = home or os.path.join(self.root, "home")
        runtime = os.path.join(self.home, ".run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # The programs' temporary files stay in the session's folder, which
        # goes with it.
        temporary = os.path.join(self.root, "tmp")
        os.makedirs(temporary, exist_ok=True)
        read_fd, write_fd = os.pipe()
        self.audit = os.path.join(self.root, "display-audit.log") if audit else None
        trail = open(self.audit, "w") if audit else None
        xvfb = spawn(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-listen" if tcp else "-nolisten", "tcp", "-noreset"] + (["-audit", "2"] if audit else []),
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=trail or subprocess.DEVNULL)
        if trail:
            trail.close()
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
            "TMPDIR": temporary,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        # The server repeats no key. A check's key is pressed and released
        # by xdotool, and a machine that holds xdotool or the server a moment
        # between the two holds the key past the repeat delay: the server
        # then pressed it again and again (eight Downs to the main menu's
        # Minimize went on to Exit).
        self.run(["xset", "r", "off"], check=True)
        wm = spawn(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        poll("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        self.window_manager_answers()

    def window_manager_answers(self):
        """Waits for the window manager's event loop. Openbox owns the
        display before its start is over, and an event that reaches it in
        between can wait unhandled, read with a reply during its start, until
        another event wakes its loop: a window mapped then could stay
        unmapped for good. Each probe names the desktops with one name,
        which openbox fills up to a name a desktop from its loop; a probe
        left waiting is woken by the next."""
        probed = [False]

        def answered():
            names = self.run(["xprop", "-root", "_NET_DESKTOP_NAMES"])
            if probed[0] and "kv-probe" in names and names.count(",") >= 1:
                return True
            self.run(["xprop", "-root", "-f", "_NET_DESKTOP_NAMES", "8u", "-set", "_NET_DESKTOP_NAMES",
                      "kv-probe"], check=True)
            probed[0] = True
            return False

        poll("the window manager to answer", answered, interval=0.25)

    # ---- processes -----------------------------------------------------------
    def run(self, args, check=False):
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise CheckFailed("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def send_keys(self, wid, keys, delay=None):
        """Sends keys to a window. To the window that holds the keyboard
        focus they are typed as at the keyboard, each press and release
        through the X server: xdotool's --window form decides each event
        apart, and when the window closes at a key's press and the focus
        moves on, the release goes to the closed window alone, and the
        server keeps the key held for the windows that come next.
        A window without the focus gets sent events. A key that closes the
        window leaves its release no window to reach: xdotool then fails,
        which counts as a failure only while the window is still there."""
        focused = self.focus() == int(wid, 16)
        args = (["xdotool", "key"] + ([] if focused else ["--window", wid]) +
                (["--delay", str(delay)] if delay else []) + keys.split())
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if result.returncode != 0 and self.info(wid)["viewable"]:
            raise CheckFailed("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        held = self.keys_down()
        if held:
            raise CheckFailed("%s left keys held in the X server: %r" % (" ".join(args), held))

    def keys_down(self):
        """The keycodes the X server holds pressed."""
        keymap = (ctypes.c_char * 32)()
        self.xdisplay.x.XQueryKeymap(ctypes.c_void_p(self.xdisplay.dpy), keymap)
        return [code for code in range(256) if keymap.raw[code // 8] >> (code % 8) & 1]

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
            if self._xdisplay is not None:
                self._xdisplay.close()
                self._xdisplay = None
            # Each ends on its own at SIGTERM, given the time a loaded
            # machine takes: the display server removes its lock and socket
            # in the temporary folder only then.
            for proc in reversed(self.korvane + self.procs):
                if proc.poll() is None:
                    proc.send_signal(signal.SIGTERM)
                    try:
                        proc.wait(timeout=TIMEOUT)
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
    @property
    def xdisplay(self):
        if self._xdisplay is None:
            self._xdisplay = XDisplay(self.display)
        return self._xdisplay

    def windows(self):
        """Every window of the tree: id, title, width, height, x, y (absolute)."""
        return [{k: w[k] for k in ("id", "title", "w", "h", "x", "y")} for w in self.xdisplay.tree()]

    def info(self, wid):
        w = self.xdisplay.window(int(wid, 16))
        return {"viewable": bool(w and w["viewable"]), "override": bool(w and w["override"])}

    def pid_of(self, wid):
        return self.xdisplay.pid(int(wid, 16))

    def is_tip(self, wid):
        """Whether the window is a tip (a tooltip window), not a menu or dialog."""
        return "_NET_WM_WINDOW_TYPE_TOOLTIP" in self.xdisplay.window_types(int(wid, 16))

    def focus(self):
        """The id (a number) of the window that holds the keyboard focus."""
        return self.xdisplay.focus()

    def click(self, times=1):
        """Clicks the left button where the pointer stands, `times` times. A
        double (or triple) click goes to the X server as one batch of
        presses and releases, which it stamps at one instant: sent click by
        click, a machine that held the sender or the server between the
        clicks (e2e-repeat.sh -H) made them single clicks apart."""
        if times == 1:
            self.run(["xdotool", "click", "1"], check=True)
            return
        xd, xtst = self.xdisplay, libxtst()
        for _ in range(times):
            xtst.XTestFakeButtonEvent(xd.dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(xd.dpy, 1, 0, 0)
        xd.x.XSync(xd.dpy, 0)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) and waits until it is there (xdotool's
        own --sync waits for a move away, which never comes when the
        pointer stands there already)."""
        self.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        poll("the pointer at (%d, %d)" % (x, y), lambda: self.xdisplay.pointer() == (x, y))

    def activate(self, wid):
        """Makes a window the active one and waits until it holds the
        keyboard focus: keys typed after this reach it, however slowly the
        program and the window manager take their turns."""
        self.run(["xdotool", "windowactivate", "--sync", wid])
        self.hold_focus(wid)

    def hold_focus(self, wid):
        """Waits until the window holds the keyboard focus and keeps it: two
        reads a fifth of a second apart (the window manager may pass the
        focus on more than once while it activates a window)."""
        held = [False]

        def twice():
            now = self.focus() == int(wid, 16)
            if now and held[0]:
                return True
            held[0] = now
            time.sleep(0.2)
            return False
        poll("the keyboard focus on window %s" % wid, twice)

    def settled(self, what, find):
        """What find() returns (a window) once the window manager has taken
        it (its WM_STATE is set, which the manager does once it has framed
        and placed the window; a pop-up has no manager) and two reads in a
        row, a fifth of a second apart, agree on its place and size: clicks
        at offsets in it land where they are meant to."""
        last = [None]

        def managed(w):
            state = self.xdisplay.prop(int(w["id"], 16), "WM_STATE")
            return w["override"] or bool(state and state[0] == 32 and state[1] and state[1][0] in (1, 3))

        def same_twice():
            w = find()
            key = w and managed(w) and (w["x"], w["y"], w["w"], w["h"])
            if key and key == last[0]:
                return w
            last[0] = key
            time.sleep(0.2)
            return None
        return poll(what + " to be placed", same_twice)

    def korvane_windows(self, proc, title=None):
        """The program's windows (by _NET_WM_PID), each with "viewable" and
        "override" read at once with its place and size."""
        out = []
        for w in self.xdisplay.tree():
            if title is not None and w["title"] != title:
                continue
            if self.xdisplay.pid(int(w["id"], 16)) == proc.pid:
                out.append(w)
        return out

    def toolbar(self, proc):
        """The shown toolbar: a viewable window placed exactly (no frame), the
        highest on the screen of those (a menu opens under it; a tip is no
        toolbar)."""
        found = [w for w in self.korvane_windows(proc)
                 if w["viewable"] and w["override"] and w["h"] > 10 and w["title"] != "Korvane"
                 and not self.is_tip(w["id"])]
        return min(found, key=lambda w: w["y"]) if found else None

    def message_box(self, proc):
        """A shown message box of the program, captioned "Korvane"."""
        for w in self.korvane_windows(proc, "Korvane"):
            if w["viewable"] and not w["override"]:
                return w
        return None

    def answer(self, proc, keys):
        """Answers the program's message box with keys. The box is waited
        for as long as the program is at work: a first start asks its
        question once it has written its folder (some 450 icons, each
        synced), which a busy disk makes take tens of seconds; a program
        that stands still fails after TIMEOUT."""
        box = poll("a message box", lambda: self.message_box(proc), busy=lambda: self.activity(proc))
        self.activate(box["id"])
        self.send_keys(box["id"], keys)
        poll("the message box to close", lambda: not self.info(box["id"])["viewable"])

    def activity(self, proc):
        """How much a running copy of the program has read and written so
        far, in bytes (its files and its requests to the X server alike): a
        count that moves while it does anything at all. A copy that has
        ended fails the check at once."""
        if proc.poll() is not None:
            raise CheckFailed("the program ended with %d" % proc.returncode)
        try:
            with open("/proc/%d/io" % proc.pid) as f:
                return sum(int(line.split()[1]) for line in f if line.startswith(("rchar:", "wchar:")))
        except OSError:
            return None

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
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        xd = self.xdisplay
        ev = Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = int(wid, 16)
        ev.xclient.message_type = xd.atom(message_type.decode())
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.data[i] = xd.atom(value.decode()) if isinstance(value, bytes) else value
        if to_root:
            mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
            xd.x.XSendEvent(xd.dpy, xd.root, 0, mask, ctypes.byref(ev))
        else:
            xd.x.XSendEvent(xd.dpy, int(wid, 16), 0, 0, ctypes.byref(ev))
        xd.x.XFlush(xd.dpy)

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


def started(s, proc):
    """The toolbar of a start once the start has finished: the hidden window
    titled Korvane comes after the toolbar's build, whose icon preload keeps
    the strips from taking clicks while it runs (with a wait pointer)."""
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    return s.toolbar(proc) or toolbar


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
    parser.add_argument("--program-files", help="the list of the files the build installs in the program folder")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("check", choices=sorted(checks))
    args = parser.parse_args()
    # A terminated run still ends its processes and keeps its artifacts.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xev", "xmessage", "import", "desktop-file-validate"):
        if shutil.which(tool) is None:
            print("missing tool:", tool)
            return 1
    global PROGRAM_FILES
    try:
        if args.program_files:
            PROGRAM_FILES = read_program_files(args.program_files)
    except CheckFailed as e:
        print("FAIL", args.check + ":", e)
        return 1
    # A check may ask for a display of its own kind (session_options: the
    # keywords of Session).
    session = Session(args.program_dir, args.artifacts, args.check,
                      **getattr(checks[args.check], "session_options", {}))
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
