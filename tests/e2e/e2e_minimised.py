# checks: netsearch_minimised_late_manager main_menu_minimize_late_manager hand_over_then_minimize
"""The windows the program minimises end minimised however late the window
manager answers. Openbox is stopped (SIGSTOP) from just before the action
until a moment after the program has acted, so that it reads every request
of the program at once when it goes on (SIGCONT). A window counts as
minimised by the window manager's own word, ICCCM WM_STATE iconic, and
stays so once both the window manager and the program have caught up.

netsearch_minimised_late_manager: Enter in Net Search starts the browser
and minimises the window as it stands (never withdrawn, which takes its
taskbar entry away); it ends minimised and stays so; opened again from
its single button, openbox stopped again, the same window comes back normal
and stays so. Twice in a row.

main_menu_minimize_late_manager: the main menu's Minimize hides the toolbar
and the program stands in the taskbar, minimised, and stays so; restored
from the taskbar, the toolbar comes back. Twice in a row, the toolbar moved
in between (the taskbar window takes its place).

hand_over_then_minimize: the copy stands in the taskbar, a second start hands
over to it (its taskbar window is hidden, the toolbar comes back), and the main
menu's Minimize puts it back in the taskbar, where it stays; the program runs
on. With openbox stopped over the hand-over, over the Minimize, and over both
(the window's hiding and its showing minimised reach openbox together), with
the copy stopped while the second start hands over to it, and with the copy
stopped while openbox answers the Minimize (it reads every answer at once);
twice each. The last Down before Minimize is held a moment between its press
and its release, as a loaded machine holds the check's key sender: the X server
repeated it, and the menu went on to Exit.
"""

import contextlib
import ctypes
import itertools
import os
import re
import signal
import time

from korvane_e2e import EventWatch, XEvent, expect, expect_ended, first_start, poll, seconds, started
from e2e_menus import open_menu_for_keys, restart_with, taskbar_entry
from e2e_position import drag_to_the_left
from e2e_netsearch import (browser_starts, double_click, first_template, netsearch_entries, recording_browser,
                           shown_window, single_button_middle, window_state)

# How long the window manager stays stopped once the program has acted: it
# is still asleep when the program's requests reach the X server.
HELD_AFTER = 0.5

NORMAL, ICONIC = 1, 3


def window_manager(s):
    for proc in s.procs:
        if os.path.basename(proc.args[0]) == "openbox":
            return proc
    raise AssertionError("no window manager in the session")


@contextlib.contextmanager
def window_manager_held(s):
    """Openbox stopped for the body (which does the action and waits for
    the program's mark that it acted) and a moment after it."""
    wm = window_manager(s)
    os.kill(wm.pid, signal.SIGSTOP)
    try:
        yield
        time.sleep(seconds(HELD_AFTER))
    finally:
        os.kill(wm.pid, signal.SIGCONT)


class RootMessages(EventWatch):
    """The client messages sent to the root window from now on, as a
    connection of its own hears them: requests to the window manager
    (SubstructureRedirect, which reaches SubstructureNotify too) and the
    toolkit's answers to pings (StructureNotify)."""

    CLIENT_MESSAGE = 33
    STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY = 1 << 17, 1 << 19

    def __init__(self, s):
        self.seen = []
        super().__init__(s, None, self.STRUCTURE_NOTIFY | self.SUBSTRUCTURE_NOTIFY)

    def read(self):
        """Every message so far: (type's name, window, data)."""
        for event in self.pending():
            m = event.xclient
            if event.type == self.CLIENT_MESSAGE:
                self.seen.append((self.xd.atom_name(m.message_type), m.window, list(m.data)))
        return self.seen


class WithdrawalWatch(EventWatch):
    """Whether the window manager let a window go (withdrawn: it removes
    its WM_STATE, and task lists drop its entry) since the watch began, as
    the X server reports the property's changes, in order, to a connection
    of the watch's own."""

    PROPERTY_NOTIFY, PROPERTY_CHANGE_MASK, DELETED = 28, 1 << 22, 1

    def __init__(self, s, wid):
        self.withdrawn = False
        super().__init__(s, int(wid, 16), self.PROPERTY_CHANGE_MASK)

    def read(self):
        for event in self.pending():
            p = event.xproperty
            if event.type == self.PROPERTY_NOTIFY and p.window == self.wid and p.atom == self.xd.atom("WM_STATE") \
                    and p.state == self.DELETED:
                self.withdrawn = True
        return self.withdrawn


_pings = itertools.count(1)


def program_caught_up(s, wid):
    """Pings the program's window (EWMH _NET_WM_PING, which the toolkit
    answers to the root window): the answer comes once the program has read
    every X event sent to it before the ping, the window manager's states
    among them."""
    root = RootMessages(s)
    try:
        xd, token, window = root.xd, next(_pings), int(wid, 16)
        ping = XEvent()
        ping.xclient.type = RootMessages.CLIENT_MESSAGE
        ping.xclient.window = window
        ping.xclient.message_type = xd.atom("WM_PROTOCOLS")
        ping.xclient.format = 32
        for i, value in enumerate((xd.atom("_NET_WM_PING"), token, window)):
            ping.xclient.data[i] = value
        xd.x.XSendEvent(xd.dpy, window, 0, 0, ctypes.byref(ping))
        xd.x.XFlush(xd.dpy)
        poll("the program to answer a ping",
             lambda: any(kind == "WM_PROTOCOLS" and data[0] == xd.atom("_NET_WM_PING") and data[1] == token
                         for kind, _, data in root.read()), interval=0.01)
    finally:
        root.close()


def stays_minimised(s, wid, what):
    """The window ends iconic, and is so still once the window manager has
    handled what it was sent, the program has read its answers, and the
    window manager has handled what the program sent back."""
    poll("%s to be minimised" % what, lambda: window_state(s, wid) == ICONIC)
    s.window_manager_answers()
    program_caught_up(s, wid)
    s.window_manager_answers()
    expect(window_state(s, wid) == ICONIC, "%s came back from the taskbar by itself" % what)


def check_netsearch_minimised_late_manager(s):
    log = recording_browser(s)
    netsearch_entries(s)
    proc, toolbar = first_start(s, "alt+n")
    button = single_button_middle(toolbar, 2, 1)
    double_click(s, *button)
    window = poll("the Net Search window", lambda: shown_window(s, proc, "Net Search"))
    for turn in (1, 2):
        s.activate(window["id"])
        # The box still holds the last query: typed over.
        s.run(["xdotool", "key", "ctrl+a"], check=True)
        s.run(["xdotool", "type", "--delay", "20", "query %d" % turn], check=True)
        watch = WithdrawalWatch(s, window["id"])
        try:
            with window_manager_held(s):
                s.run(["xdotool", "key", "Return"], check=True)
                # The browser starts after the window was minimised.
                poll("the browser to start (%d)" % turn, lambda: len(browser_starts(log)) == turn)
            stays_minimised(s, window["id"], "Net Search (%d)" % turn)
            # Minimised as it stands: never taken down (its taskbar entry
            # gone) and mapped again, which was the window manager's to map
            # normal.
            expect(not watch.read(), "Net Search (%d) was withdrawn on its way to the taskbar" % turn)
        finally:
            watch.close()
        # Minimised, it stays loaded: opened again, the same window comes
        # back, though the window manager hears of it late.
        with window_manager_held(s):
            double_click(s, *button)
            # The window asks to be mapped normal (ICCCM WM_HINTS) as it is
            # restored.
            poll("Net Search opened again (%d)" % turn,
                 lambda: "Initial state is Normal State" in s.run(["xprop", "-id", window["id"], "WM_HINTS"]))
        poll("Net Search normal again (%d)" % turn, lambda: window_state(s, window["id"]) == NORMAL)
        s.window_manager_answers()
        program_caught_up(s, window["id"])
        s.window_manager_answers()
        again = shown_window(s, proc, "Net Search")
        expect(again and again["id"] == window["id"] and window_state(s, window["id"]) == NORMAL,
               "Net Search opened again (%d): %r" % (turn, again))
    template = first_template(s)
    expected = [[template[:template.index("[")] + "query+%d" % n + template[template.index("]") + 1:]]
                for n in (1, 2)]
    expect(browser_starts(log) == expected, "the browser's starts %r" % browser_starts(log))
    expect(proc.poll() is None, "the program ended")


def check_main_menu_minimize_late_manager(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")])})
    for turn in (1, 2):
        toolbar = started(s, proc)
        if turn == 2:
            # Moved since it was minimised: the taskbar window is placed anew.
            toolbar = drag_to_the_left(s, proc, toolbar, 100)
        open_menu_for_keys(s, proc, toolbar, 1)
        for _ in range(8):
            s.run(["xdotool", "key", "Down"], check=True)
        with window_manager_held(s):
            s.run(["xdotool", "key", "Return"], check=True)
            poll("the toolbar to go (%d)" % turn, lambda: s.toolbar(proc) is None)
        entry = poll("the taskbar entry (%d)" % turn, lambda: taskbar_entry(s, proc))
        stays_minimised(s, entry["id"], "the program (%d)" % turn)
        expect(s.toolbar(proc) is None, "the toolbar came back by itself (%d)" % turn)
        # Restored from the taskbar, the toolbar comes back.
        s.run(["xdotool", "windowactivate", entry["id"]])
        poll("the toolbar to come back (%d)" % turn, lambda: s.toolbar(proc))
        poll("the taskbar entry to go (%d)" % turn, lambda: taskbar_entry(s, proc) is None)
    expect(proc.poll() is None, "the program ended")


@contextlib.contextmanager
def stopped(pid):
    """Process `pid` stopped (SIGSTOP) for the body."""
    os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(pid, signal.SIGCONT)


def repeat_delay(s):
    """The X server's key repeat delay, in seconds, whether it repeats keys
    or not."""
    return int(re.search(r"auto repeat delay:\s*(\d+)", s.run(["xset", "q"])).group(1)) / 1000


def minimize_held_key(s, proc):
    """The main menu's Minimize, chosen with the keyboard; the last Down is
    held past the X server's repeat delay between its press and its release.
    Returns once the toolbar is gone."""
    open_menu_for_keys(s, proc, s.toolbar(proc), 1)
    for _ in range(7):
        s.run(["xdotool", "key", "Down"], check=True)
    s.run(["xdotool", "keydown", "Down"], check=True)
    time.sleep(2 * repeat_delay(s))
    s.run(["xdotool", "keyup", "Down"], check=True)
    s.run(["xdotool", "key", "Return"], check=True)
    poll("the toolbar to go", lambda: s.toolbar(proc) is None)


@contextlib.contextmanager
def answers_read_late(s, proc):
    """Openbox stopped for the body (the Minimize); then the copy `proc`
    stopped while openbox goes on and answers, so that the copy reads every
    answer at once, after the fact."""
    wm = window_manager(s)
    os.kill(wm.pid, signal.SIGSTOP)
    try:
        yield
        time.sleep(seconds(HELD_AFTER))
        os.kill(proc.pid, signal.SIGSTOP)
    finally:
        os.kill(wm.pid, signal.SIGCONT)
    try:
        s.window_manager_answers()
    finally:
        os.kill(proc.pid, signal.SIGCONT)


def check_hand_over_then_minimize(s):
    first, _ = first_start(s, "alt+n")
    minimize_held_key(s, first)
    poll("the taskbar entry", lambda: taskbar_entry(s, first))
    openbox = lambda: window_manager_held(s)
    rest = contextlib.nullcontext
    # What is stopped over the hand-over (and whether the toolbar comes back
    # meanwhile), over the Minimize, and over both.
    paces = [
        ("openbox over the hand-over", openbox, True, rest, rest),
        ("openbox over the Minimize", rest, True, openbox, rest),
        ("openbox over both", rest, True, rest, openbox),
        ("the copy over the hand-over", lambda: stopped(first.pid), False, rest, rest),
        ("the copy over openbox's answers", rest, True, lambda: answers_read_late(s, first), rest),
    ]
    for what, over_hand_over, shows_held, over_minimize, over_both in paces:
        for turn in (1, 2):
            name = "%s, %d" % (what, turn)
            with over_both():
                with over_hand_over():
                    second = s.start_korvane()
                    expect_ended(second, "the second start (%s)" % name)
                    if shows_held:
                        poll("the toolbar to come back (%s)" % name, lambda: s.toolbar(first))
                # A stopped copy shows it once it runs again.
                poll("the toolbar to come back (%s)" % name, lambda: s.toolbar(first))
                expect(not s.korvane_windows(second), "the second start made windows (%s)" % name)
                with over_minimize():
                    minimize_held_key(s, first)
            entry = poll("the taskbar entry (%s)" % name, lambda: taskbar_entry(s, first))
            stays_minimised(s, entry["id"], "the program (%s)" % name)
            expect(s.toolbar(first) is None, "the toolbar came back by itself (%s)" % name)
            expect(first.poll() is None, "the program ended (%s)" % name)


CHECKS = {
    "netsearch_minimised_late_manager": check_netsearch_minimised_late_manager,
    "main_menu_minimize_late_manager": check_main_menu_minimize_late_manager,
    "hand_over_then_minimize": check_hand_over_then_minimize,
}
