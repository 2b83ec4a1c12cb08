# checks: drag_brings_hidden_strip_back screen_mode_change screen_output_replaced
"""The top edge and the screen under the toolbar: a file dragged by another
program to the top edge over a strip that Auto Hide moved up (or hid)
brings the strip back, and the drop lands on the button under the pointer;
a new mode of the screen, and the screen's output switched off and on again
in another mode (a monitor replaced, a laptop docked), rebuild the toolbar
for the new screen.

Xvfb's RandR has one output (named "screen") and one mode, the size it was
started with, which is also the largest the screen can take. Other modes
are made by a client and live as long as its connection: `xrandr --newmode`
and a later `xrandr --addmode` are two connections, so the second finds the
mode gone. The checks hold one connection of their own for the modes while
xrandr switches between them. Switching the only output off, xrandr asks
for a 0x0 screen, which the server refuses (its smallest is 1x1); given the
screen's size with `--fb`, it switches the output off and leaves the
screen's size alone, which is what the toolkit sees of a monitor going
away: its screen object becomes a placeholder, and when the output comes
back a new screen object is made the primary one."""

import ctypes
import ctypes.util
import os
import re

from korvane_e2e import SCREEN_H, SCREEN_W, CheckFailed, expect, expect_ended, first_start, \
    first_start_then_no_menus, options, poll
from e2e_drops import Source, records
from e2e_menus import STRIP_Y, button_x, make_files, menu_window, screenshot, write_menu
from e2e_position import BAND, BASE, dark_pixels, main_menu, workarea_top

SMALL_W, SMALL_H = 800, 600


class ScreenModes:
    """A connection to the display that adds modes to its output and keeps
    them alive until closed."""

    def __init__(self, s, sizes):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.rr = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")
        x11, rr = self.x11, self.rr
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ModeInfo(ctypes.Structure):
            _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                        ("dotClock", ctypes.c_ulong), ("hSyncStart", ctypes.c_uint), ("hSyncEnd", ctypes.c_uint),
                        ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint), ("vSyncStart", ctypes.c_uint),
                        ("vSyncEnd", ctypes.c_uint), ("vTotal", ctypes.c_uint), ("name", ctypes.c_char_p),
                        ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]

        class Resources(ctypes.Structure):
            _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                        ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                        ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)),
                        ("nmode", ctypes.c_int), ("modes", ctypes.POINTER(ModeInfo))]

        rr.XRRGetScreenResources.restype = ctypes.POINTER(Resources)
        rr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        rr.XRRFreeScreenResources.argtypes = [ctypes.c_void_p]
        rr.XRRCreateMode.restype = ctypes.c_ulong
        rr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ModeInfo)]
        rr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]

        self.dpy = x11.XOpenDisplay(s.display.encode())
        expect(self.dpy, "cannot open " + s.display)
        root = x11.XDefaultRootWindow(self.dpy)
        res = rr.XRRGetScreenResources(self.dpy, root)
        expect(res and res.contents.noutput == 1, "the display has no one output")
        output = res.contents.outputs[0]
        rr.XRRFreeScreenResources(res)
        for w, h in sizes:
            name = ("%dx%d" % (w, h)).encode()
            mode = ModeInfo(0, w, h, 40000000, w + 16, w + 76, w + 176, 0, h + 1, h + 4, h + 20, name,
                            len(name), 0)
            rr.XRRAddOutputMode(self.dpy, output, rr.XRRCreateMode(self.dpy, root, ctypes.byref(mode)))
        x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


def output_name(s):
    for line in s.run(["xrandr"]).splitlines():
        words = line.split()
        if len(words) > 1 and words[1] == "connected":
            return words[0]
    raise CheckFailed("no connected output: " + s.run(["xrandr"]))


def output_geometry(s, output):
    """The output's place on the screen ("WxH+X+Y"), None while it is off."""
    for line in s.run(["xrandr"]).splitlines():
        words = line.split()
        if len(words) > 1 and words[0] == output and words[1] == "connected":
            return words[2] if len(words) > 2 and re.match(r"\d+x\d+\+\d+\+\d+$", words[2]) else None
    raise CheckFailed("no output %s: %s" % (output, s.run(["xrandr"])))


def screen_size(s):
    """The screen's size as RandR reports it ("current W x H")."""
    text = s.run(["xrandr"])
    if "current " not in text:
        return None
    w, _, h = text.split("current ", 1)[1].split(",", 1)[0].split()
    return int(w), int(h)


def xrandr(s, *args):
    s.run(["xrandr"] + list(args), check=True)


def placed(s, proc, what, test):
    """The toolbar once `test(toolbar)` holds."""
    return poll(what, lambda: (lambda t: t if t and test(t) else None)(s.toolbar(proc)))


def window_of(s, wid):
    """The window `wid` (its place and size) while it is mapped, else None."""
    win = next((w for w in s.windows() if w["id"] == wid), None)
    return win if win and s.info(wid)["viewable"] else None


def with_small_mode(s, check):
    modes = ScreenModes(s, [(SMALL_W, SMALL_H)])
    try:
        check(output_name(s))
    finally:
        modes.close()


def band_struts(s, proc):
    """The _NET_WM_STRUT_PARTIAL the program sets for its full-screen band
    (left, right, top, bottom, then each band's start and end), None while
    none of its windows carries one."""
    for w in s.korvane_windows(proc):
        value = s.xdisplay.prop(int(w["id"], 16), "_NET_WM_STRUT_PARTIAL")
        if value and value[0] == 32 and len(value[1]) == 12:
            return value[1]
    return None


def band_across(s, proc, width):
    """Waits until the band reserves the top BAND rows from the screen's
    left edge to its right edge, `width` px away."""
    poll("the band across a %d-px screen" % width,
         lambda: (lambda b: b and b[2] == BAND and b[8] == 0 and b[9] == width - 1)(band_struts(s, proc)))


def main_menu_within(s, proc, toolbar, width):
    """The main menu opens under its button and lies on the screen."""
    s.run(["xdotool", "mousemove", str(button_x(toolbar, 1)), str(STRIP_Y)], check=True)
    s.run(["xdotool", "click", "1"], check=True)
    win = poll("the main menu", lambda: menu_window(s, proc, toolbar))
    screenshot(s, "main-menu-%d" % width)
    expect(0 <= win["x"] and win["x"] + win["w"] <= width, "the main menu at %r on a %d px screen" % (win, width))
    s.run(["xdotool", "key", "Escape"], check=True)
    poll("the main menu to close", lambda: menu_window(s, proc, toolbar) is None)


def check_drag_brings_hidden_strip_back(s):
    """Auto Hide has moved the strip up (and, with option 15, hidden it);
    a file dragged from another program to the top edge over the strip
    brings it back while the drag goes on, and the drop lands on the
    button under the pointer."""
    folder = first_start_then_no_menus(s)
    menu_file = os.path.join(folder, "BMENU001.MNU")
    dropped = make_files(os.path.join(s.home, "dropped"), ["notes.txt"])[0]
    for extra, hidden in (((3,), "moved-up"), ((3, 15), "hidden")):
        write_menu(menu_file, "Tools", "", [("Alpha", "", "/bin/true")])
        with open(s.path("kvane300.dat"), "wb") as f:
            f.write(options(*(BASE + extra)))
        proc = s.start_korvane()
        poll("the start to finish", lambda: s.minimize_window(proc))
        home = poll("the toolbar", lambda: s.toolbar(proc))
        source = Source(s, [dropped])
        # Another program active and the pointer away: the strip goes up.
        s.run(["xdotool", "windowactivate", "--sync", source.win["id"]], check=True)
        s.run(["xdotool", "mousemove", "500", "500"], check=True)
        # The toolbar is followed by its window: once a menu opens, the menu
        # window is a shown window of the program as well.
        if hidden == "hidden":
            poll("the toolbar to be unmapped", lambda: window_of(s, home["id"]) is None)
        else:
            poll("the toolbar to move up", lambda: (lambda t: t and t["y"] == 2 - t["h"])(window_of(s, home["id"])))
        screenshot(s, "edge-" + hidden)

        # A file held at the top edge over button 2.
        start = source.press(1)
        target = (button_x(home, 2), 0)
        source.glide(start, target)
        came_back = lambda: (lambda t: t if t and t["y"] == home["y"] and t["h"] == home["h"] else None)(
            window_of(s, home["id"]))
        back = source.wiggle_until("the toolbar to come back under the drag (%s)" % hidden, target, came_back)
        expect(back is not None and back["x"] == home["x"], "the toolbar came back at %r, not at %r" % (back, home))
        # The drag now goes to the toolbar: button 2's menu opens under it.
        source.wiggle_until("the menu of button 2 under the drag (%s)" % hidden, target,
                            lambda: menu_window(s, proc, back))
        answer = source.statuses()[-1]
        screenshot(s, "edge-back-under-drag-" + hidden)
        expect(answer == "1 copy", "the toolbar's answer: %r" % source.statuses())
        expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
        poll("the dropped file in button 2's menu", lambda: len(records(menu_file)) == 3)
        record = records(menu_file)[2]
        expect(record[310:].decode().strip() == dropped, "the dropped record: %r" % record)
        screenshot(s, "edge-dropped-" + hidden)
        # What the source heard: the top edge refused the drag (and so woke
        # the strip), then the toolbar took it as a copy.
        expect(source.statuses()[0] == "0 none", "the source's report: %r" % source.statuses())
        expect(proc.poll() is None, "the program ended")
        s.send_delete_window(s.minimize_window(proc)["id"])
        expect_ended(proc, "the program")
        source.proc.terminate()
        source.proc.wait()


def check_screen_mode_change(s):
    """A plain new mode: the toolbar, which stood near the right end of the
    wider screen, is rebuilt for the narrower one; its main menu opens on
    the screen and Full Screen spans the new width."""
    proc, toolbar = first_start(s, "alt+n")
    expect(toolbar["x"] + toolbar["w"] > SMALL_W, "the toolbar at %r would fit the smaller screen" % toolbar)

    def check(output):
        xrandr(s, "--output", output, "--mode", "%dx%d" % (SMALL_W, SMALL_H))
        poll("the smaller screen", lambda: screen_size(s) == (SMALL_W, SMALL_H))
        moved = placed(s, proc, "the toolbar on the smaller screen",
                       lambda t: 0 <= t["x"] and t["x"] + t["w"] <= SMALL_W - 3 * 16)
        expect(moved["y"] == -6 and moved["w"] == toolbar["w"], "the rebuilt toolbar at %r" % moved)
        screenshot(s, "mode-changed")
        main_menu_within(s, proc, moved, SMALL_W)
        main_menu(s, proc, moved, "f")
        wide = placed(s, proc, "the full-screen toolbar", lambda t: t["x"] == 0 and t["w"] == SMALL_W)
        expect(wide["y"] == -6, "the full-screen toolbar at %r" % wide)
        poll("the work area below the band", lambda: workarea_top(s) == BAND)
        screenshot(s, "mode-changed-full-screen")

    with_small_mode(s, check)
    expect(proc.poll() is None, "the program ended")


def check_screen_output_replaced(s):
    """The output off, then on again in another mode: the toolkit replaces
    the screen object, and the full-screen toolbar follows the new one: as
    wide as the new screen, the date at its right end, and it keeps
    following that screen's next change of mode; the band it reserves at the
    screen's top spans each new width."""
    proc, toolbar = first_start(s, "alt+n")
    main_menu(s, proc, toolbar, "f")
    placed(s, proc, "the full-screen toolbar", lambda t: t["x"] == 0 and t["w"] == SCREEN_W)
    band_across(s, proc, SCREEN_W)

    def check(output):
        xrandr(s, "--output", output, "--off", "--fb", "%dx%d" % (SCREEN_W, SCREEN_H))
        poll("the output to go off", lambda: output_geometry(s, output) is None)
        xrandr(s, "--output", output, "--mode", "%dx%d" % (SMALL_W, SMALL_H))
        poll("the smaller screen", lambda: screen_size(s) == (SMALL_W, SMALL_H))
        small = placed(s, proc, "the toolbar on the new screen", lambda t: t["x"] == 0 and t["w"] == SMALL_W)
        expect(small["y"] == -6, "the toolbar at %r" % small)
        shot = screenshot(s, "output-replaced")
        label = dark_pixels(shot, SMALL_W - 160, 0, 150, 17)
        expect(label > 20, "no date at the strip's right end (%d dark pixels)" % label)
        main_menu_within(s, proc, small, SMALL_W)
        poll("the work area below the band", lambda: workarea_top(s) == BAND)
        band_across(s, proc, SMALL_W)

        # The new screen object's own change of mode is followed too.
        xrandr(s, "--output", output, "--mode", "%dx%d" % (SCREEN_W, SCREEN_H))
        poll("the screen back at its size", lambda: screen_size(s) == (SCREEN_W, SCREEN_H))
        placed(s, proc, "the toolbar as wide as the screen again", lambda t: t["x"] == 0 and t["w"] == SCREEN_W)
        band_across(s, proc, SCREEN_W)
        screenshot(s, "output-replaced-then-wider")

    with_small_mode(s, check)
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "drag_brings_hidden_strip_back": check_drag_brings_hidden_strip_back,
    "screen_mode_change": check_screen_mode_change,
    "screen_output_replaced": check_screen_output_replaced,
}
