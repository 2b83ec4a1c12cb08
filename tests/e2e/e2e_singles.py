# checks: singles_double_click singles_single_click find_files_without_search_program toolbar_keys
"""Single buttons started by one or two clicks (option 11) and the toolbar's
arrow keys moving the pointer along the menu buttons, on the real program.

The single buttons start small recording programs of the sandboxed home,
each of which appends one line to a log, so a start is seen exactly once
or not at all."""

import os
import stat

from korvane_e2e import expect, FIRST_START_OPTIONS, first_start_then_no_menus, poll


def record(title, icon, exe):
    """One menu record: title, icon spec and command, blank-padded."""
    def field(text, size):
        data = text.encode("utf-8")[:size]
        return data + b" " * (size - len(data))
    return field(title, 50) + field(icon, 260) + field(exe, 260)


def with_option(options, pos, on):
    s = bytearray(options)
    s[pos - 1] = ord("1" if on else "0")
    return bytes(s)


def recorder(s, name, log):
    """A program of the sandboxed home that appends its name to `log`."""
    folder = os.path.join(s.home, "bin")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "%s" >> "%s"\n' % (name, log))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def restart_with(s, single_click):
    """A first start with no sample entries, ended; then a start with one menu
    button and two single buttons that start the recorders, with option 11
    as asked. Returns the process, the toolbar and the log's path."""
    log = os.path.join(s.home, "started.log")
    menus = first_start_then_no_menus(s)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(record("Tools", "", "") + record("Item", "", recorder(s, "item", log)))
    with open(os.path.join(menus, "BMENU001.BTN"), "wb") as f:
        f.write(record("Run", "", recorder(s, "run", log)))
    with open(os.path.join(menus, "BMENU002.BTN"), "wb") as f:
        f.write(record("Marker", "", recorder(s, "marker", log)))
    with open(s.path("kvane300.dat"), "wb") as f:
        f.write(with_option(FIRST_START_OPTIONS, 11, single_click))

    proc = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    expect(s.message_box(proc) is None, "the start asks a question")
    return proc, toolbar, log


def single_button_middle(toolbar, n):
    """Screen pixels of single button n's middle: the strip starts 8 px right
    of the two menu buttons (48 px), its cells 4 px in, 16 px wide, 2 px apart."""
    return toolbar["x"] + 48 + 8 + 4 + (n - 1) * 18 + 8, 6


def click(s, at, repeat=1):
    s.run(["xdotool", "mousemove", str(at[0]), str(at[1])], check=True)
    s.click(repeat)


def check_singles(s, single_click):
    proc, toolbar, log = restart_with(s, single_click)
    run, marker = single_button_middle(toolbar, 1), single_button_middle(toolbar, 2)
    if single_click:
        click(s, run)
    else:
        # One click starts nothing; the double click starts the button once.
        click(s, run)
        click(s, run, repeat=2)
    poll("the button's program to start", lambda: lines(log))
    # A start of the marker comes after anything the clicks above started.
    click(s, marker, repeat=1 if single_click else 2)
    poll("the marker to start", lambda: "marker" in lines(log))
    expect(lines(log) == ["run", "marker"], "started: %r" % lines(log))
    expect(proc.poll() is None, "the program ended")


def check_singles_double_click(s):
    check_singles(s, single_click=False)


def check_singles_single_click(s):
    check_singles(s, single_click=True)


def check_find_files_without_search_program(s):
    # A desktop whose data folders hold no applications: no file-search
    # program is installed, and Find Files says so in a box of its own.
    empty = os.path.join(s.root, "no-apps")
    os.makedirs(empty)
    s.env["XDG_DATA_DIRS"] = empty
    menus = first_start_then_no_menus(s)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(record("Tools", "", "") + record("Item", "", ""))
    with open(os.path.join(menus, "BMENU001.BTN"), "wb") as f:
        f.write(record("Find Files", "\\icons\\filefind.ico", "FileFind"))
    proc = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    click(s, single_button_middle(toolbar, 1), repeat=2)
    poll("the message that no search program is installed", lambda: s.message_box(proc))
    s.screenshot("find-files")
    s.answer(proc, "Return")
    expect(proc.poll() is None, "the program ended")


def pointer(s):
    out = s.run(["xdotool", "getmouselocation"], check=True)
    fields = dict(part.split(":") for part in out.split())
    return int(fields["x"]), int(fields["y"])


def check_toolbar_keys(s):
    proc, toolbar, log = restart_with(s, single_click=False)
    x0 = toolbar["x"]
    # Menu buttons every 24 px, 23 px wide: middles at 12 and 36 px; the
    # window's middle row 6 px down.
    first, second = (x0 + 12, 6), (x0 + 36, 6)
    # A click on a single button (option 11 "0": it starts nothing) makes
    # the toolbar the active window; hovering a menu button makes it current.
    click(s, single_button_middle(toolbar, 1))
    s.hold_focus(toolbar["id"])
    s.run(["xdotool", "mousemove", str(second[0] + 3), "3"], check=True)
    for key, where in (("Left", first), ("Left", second), ("Right", first), ("Right", second)):
        s.run(["xdotool", "key", key], check=True)
        poll("the pointer at %r after %s" % (where, key), lambda: pointer(s) == where)
    expect(lines(log) == [], "started: %r" % lines(log))

    # With a menu open its window has the focus and hands Left and Right
    # back to the toolbar: the pointer moves on and the next menu opens.
    click(s, second)
    # A menu window: placed under the toolbar (a button's tip is none).
    menus = lambda: [w for w in s.korvane_windows(proc) if w["viewable"] and w["override"] and w["y"] > 10
                     and not s.is_tip(w["id"])]
    menu_at = lambda x: [w for w in menus() if w["x"] == x]
    menu = poll("button 2's menu under it", lambda: menu_at(x0 + 25))[0]
    s.hold_focus(menu["id"])
    s.run(["xdotool", "key", "Left"], check=True)
    poll("the pointer at button 1 from the open menu", lambda: pointer(s) == first)
    menu = poll("the main menu under button 1", lambda: menu_at(x0 + 1))[0]
    s.hold_focus(menu["id"])
    s.run(["xdotool", "key", "Escape"], check=True)
    poll("the menu to close", lambda: not menus())
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "singles_double_click": check_singles_double_click,
    "singles_single_click": check_singles_single_click,
    "find_files_without_search_program": check_find_files_without_search_program,
    "toolbar_keys": check_toolbar_keys,
}
