# checks: menu_under_button folder_entry_menu watched_folder_odd_names paged_menu second_click_closes menus_follow_pointer main_menu_etched menu_item_starts menu_keys_start main_menu_minimize main_menu_exit main_menu_one_motion menu_one_motion menu_inside_work_area long_menu_above_dock menu_built_before_dock
"""The menu window on a real display: menus open under their buttons with
their icons, folder entries list their files, long menus page, a second
click closes, the menus follow the pointer along the toolbar, and the main
menu shows its disabled items etched."""

import os
import stat
import struct
import subprocess
import sys

from korvane_e2e import (expect, expect_ended, FIRST_START_OPTIONS, first_start_then_no_menus, poll, SCREEN_H,
                         SCREEN_W, spawn, started, TIMEOUT)

FRAME = 3          # the menu window's frame, px
ICON_X = FRAME + 2  # the icon column's left, px
BUTTON_PITCH = 24  # menu buttons of the default toolbar, px
STRIP_Y = 6        # a height inside the visible part of the toolbar


def record(title, icon="", exe=""):
    def field(text, width):
        b = text.encode("utf-8")[:width]
        return b + b" " * (width - len(b))
    return field(title, 50) + field(icon, 260) + field(exe, 260)


def write_menu(path, title, icon, items):
    with open(path, "wb") as f:
        f.write(record(title, icon))
        for item in items:
            f.write(record(*item))


def restart_with(s, menus, left_twips=None):
    """A first start, then the program ended and started again on menu
    files of the check's own: {name: (button title, icon, [(title, icon, exe)])},
    and at a saved place when given (twips from the screen's left)."""
    folder = first_start_then_no_menus(s)
    for name, (title, icon, items) in menus.items():
        write_menu(os.path.join(folder, name), title, icon, items)
    if left_twips is not None:
        with open(s.path("toolbarp.dat"), "wb") as f:
            f.write(struct.pack("<f", left_twips))
    proc = s.start_korvane()
    return proc, started(s, proc)


def button_x(toolbar, n):
    """The middle of menu button n (1 is the main button)."""
    return toolbar["x"] + BUTTON_PITCH // 2 + BUTTON_PITCH * (n - 1)


def menu_window(s, proc, toolbar):
    """The shown menu window: a window placed exactly right under the
    toolbar (a button's tip may stand there too: it is no menu)."""
    for w in s.korvane_windows(proc):
        if w["viewable"] and w["override"] and w["y"] == toolbar["y"] + toolbar["h"] and w["w"] >= 100 \
                and not s.is_tip(w["id"]):
            return w
    return None


def popup_menu(s, proc, *besides):
    """A shown pop-up menu of the program: placed exactly, neither the
    toolbar nor a tip nor one of the windows `besides`."""
    bar = s.toolbar(proc)
    known = {w["id"] for w in besides + ((bar,) if bar else ())}
    for w in s.korvane_windows(proc):
        if w["viewable"] and w["override"] and w["id"] not in known and not s.is_tip(w["id"]):
            return w
    return None


def press(s, x, y=STRIP_Y):
    s.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    s.run(["xdotool", "click", "1"], check=True)


def open_menu(s, proc, toolbar, n):
    """Clicks menu button n; returns its menu window once placed and sized
    (it is moved before it is sized for a new menu)."""
    press(s, button_x(toolbar, n))
    return s.settled("the menu of button %d" % n, lambda: menu_window(s, proc, toolbar))


def open_menu_for_keys(s, proc, toolbar, n):
    """Opens the menu of button n and waits until its window holds the
    keyboard: keys typed then reach the menu."""
    win = open_menu(s, proc, toolbar, n)
    s.hold_focus(win["id"])
    return win


def screenshot(s, name):
    path = os.path.join(s.root, name + ".png")
    s.run(["import", "-window", "root", path], check=True)
    keep = os.path.join(s.artifacts, "%s-%s.png" % (s.name, name))
    os.makedirs(s.artifacts, exist_ok=True)
    subprocess.run(["cp", path, keep], check=False)
    return path


def tips_shown(s, proc):
    """The program's tips on the screen (a button's tip shows a second after
    its menu opened under the resting pointer, for a second and a half)."""
    return [w for w in s.korvane_windows(proc) if w["viewable"] and s.is_tip(w["id"])]


def menu_shot(s, proc, win, name):
    """A screenshot of the display (its path) that shows the menu window
    `win` as the program has finished drawing it: no tip stood over it
    while it was taken, and the shot before showed the window alike."""
    last = [None]

    def steady():
        if tips_shown(s, proc):
            last[0] = None
            return None
        path = screenshot(s, name)
        if tips_shown(s, proc):
            last[0] = None
            return None
        picture = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (win["w"], win["h"], win["x"], win["y"]),
                                  "+repage", "-depth", "8", "rgb:-"], capture_output=True, timeout=TIMEOUT).stdout
        same, last[0] = picture == last[0], picture
        return path if same else None
    return poll("the menu drawn, with no tip over it", steady)


def pixels(s, path, x, y, w, h):
    """The colours of a rectangle of a screenshot, row by row, as "r,g,b" texts."""
    out = s.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "txt:-"],
                check=True)
    rows = [[None] * w for _ in range(h)]
    for line in out.splitlines()[1:]:
        pos, rest = line.split(":", 1)
        px, py = (int(v) for v in pos.split(","))
        rgb = rest.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
        rows[py][px] = ",".join(str(int(float(v))) for v in rgb)
    return rows


def icon_cells(s, path, win):
    """The icons in the menu's icon column: runs of rows that are not the
    plain ground, each with the number of distinct colours in it."""
    col = pixels(s, path, win["x"] + ICON_X, win["y"] + FRAME, 16, win["h"] - 2 * FRAME)
    ground = col[0][15]
    cells, run = [], []
    for row in col:
        if any(p != ground for p in row):
            run.append(row)
        elif run:
            cells.append(run)
            run = []
    if run:
        cells.append(run)
    return [len({p for r in cell for p in r}) for cell in cells if len(cell) >= 8]


def make_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        with open(os.path.join(folder, name), "w") as f:
            f.write("x\n")
    return [os.path.join(folder, n) for n in names]


# ---- checks ----------------------------------------------------------------------

def check_menu_under_button(s):
    docs = make_files(os.path.join(s.root, "docs"), ["notes.txt", "report.pdf", "photo.png", "page.html"])
    items = [(os.path.basename(p), p, p) for p in docs] + [("Terminal", "/usr/share/applications/xterm.desktop", "xterm")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Docs", "\\icons\\FOLDER21.ICO", items),
                                     "BMENU002.MNU": ("Other", "", [("One", "", "")])})
    win = open_menu(s, proc, toolbar, 2)
    # Right under the toolbar, its left edge 1 px right of the button's.
    expect(win["y"] == toolbar["y"] + toolbar["h"], "menu top %d under a toolbar ending at %d" %
           (win["y"], toolbar["y"] + toolbar["h"]))
    left = button_x(toolbar, 2) - BUTTON_PITCH // 2
    expect(left <= win["x"] <= left + 4, "menu at x %d under a button from %d" % (win["x"], left))
    expect(win["w"] >= 117, "menu %d px wide" % win["w"])
    shot = menu_shot(s, proc, win, "menu")
    cells = icon_cells(s, shot, win)
    expect(len(cells) == len(items), "%d icons drawn for %d items: %r" % (len(cells), len(items), cells))
    expect(all(c >= 3 for c in cells), "blank icon cells: %r" % cells)


def check_folder_entry_menu(s):
    folder = os.path.join(s.root, "listed")
    make_files(folder, ["b.txt", "a.txt", "c.pdf", ".hidden"])
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Folder", "", [("Before", "", ""),
                                                                     ("Listed", "", folder + "/*.*")])})
    win = open_menu(s, proc, toolbar, 2)
    expanded = [n for n in os.listdir(s.path("Menus")) if n.lower().endswith(".mfd")]
    expect(expanded == ["BMENU001.mfd"], "expanded files %r" % expanded)
    with open(s.path("Menus", expanded[0]), "rb") as f:
        data = f.read()
    titles = [data[i:i + 50].split(b"\0")[0].decode() for i in range(570, len(data), 570)]
    expect(titles == ["Before", "a.txt", "b.txt", "c.pdf"], "menu items %r" % titles)
    cells = icon_cells(s, menu_shot(s, proc, win, "folder"), win)
    expect(len(cells) == 3 and all(c >= 3 for c in cells), "icons of the listed files: %r" % cells)


def check_watched_folder_odd_names(s):
    # Files no menu entry can hold exactly: a name ending in a blank and
    # one that is not UTF-8. They are left out with one message at the
    # build, and the watched entry is not listed again at the next opening.
    folder = os.path.join(s.root, "watched")
    make_files(folder, ["a.txt", "b.txt "])
    with open(os.path.join(folder.encode(), b"c\xff.txt"), "w") as f:
        f.write("x\n")
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Folder", "", [("Watched", "", folder + "/*.*/U")])})
    press(s, button_x(toolbar, 2))
    box = poll("the message about the files left out", lambda: s.message_box(proc))
    screenshot(s, "left-out")
    s.answer(proc, "Return")
    poll("the menu", lambda: menu_window(s, proc, toolbar))
    with open(s.path("Menus", "BMENU001.mfd"), "rb") as f:
        data = f.read()
    exes = [data[i + 310:i + 570].rstrip(b" ") for i in range(570, len(data), 570)]
    expect(exes == [os.path.join(folder, "a.txt").encode()], "listed %r" % exes)
    press(s, button_x(toolbar, 2))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)
    # Opened again: a rebuild would show the message before the menu.
    press(s, button_x(toolbar, 2))
    shown = poll("the menu or a message", lambda: menu_window(s, proc, toolbar) or s.message_box(proc))
    expect(s.message_box(proc) is None and shown["id"] != box["id"], "the folder was listed again")


def check_paged_menu(s):
    items = [("Item %d" % i, "", "") for i in range(1, 81)]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Long", "", items)})
    win = open_menu(s, proc, toolbar, 2)
    # As high as the screen allows: screen height less its top less 50 twips.
    expect(abs(win["h"] - (768 - win["y"] - 3)) <= 2, "paged menu %d px high at %d" % (win["h"], win["y"]))
    first = menu_shot(s, proc, win, "page0")
    labels = lambda path: pixels(s, path, win["x"] + 30, win["y"] + FRAME, 60, 60)
    page0 = labels(first)
    # The down arrow: the right half of the strip under the page line.
    down = (win["x"] + win["w"] * 3 // 4, win["y"] + win["h"] - FRAME - 12)
    up = (win["x"] + win["w"] // 4, down[1])
    press(s, *down)
    poll("the next page", lambda: labels(menu_shot(s, proc, win, "page1")) != page0)
    expect(menu_window(s, proc, toolbar) is not None, "the menu closed on the arrow")
    press(s, *up)
    poll("the first page again", lambda: labels(menu_shot(s, proc, win, "page0-again")) == page0)


def check_second_click_closes(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")]),
                                     "BMENU002.MNU": ("Two", "", [("Item", "", "")])})
    win = open_menu(s, proc, toolbar, 2)
    press(s, button_x(toolbar, 2))
    poll("the menu to close", lambda: not s.info(win["id"])["viewable"])


def check_menus_follow_pointer(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item of one", "", "")]),
                                     "BMENU002.MNU": ("Two", "", [("Item of two", "", ""), ("More", "", "")]),
                                     "BMENU003.MNU": ("Three", "", [("Item of three", "", "")])})
    open_menu(s, proc, toolbar, 2)
    heights = {}
    for n in (3, 4, 2):
        left = button_x(toolbar, n) - BUTTON_PITCH // 2
        s.run(["xdotool", "mousemove", str(button_x(toolbar, n)), str(STRIP_Y)], check=True)
        last = {}

        def settled():
            # The window is moved before it is sized for its new menu: its
            # place and size are read until two reads agree.
            w = menu_window(s, proc, toolbar)
            if not w or not left <= w["x"] <= left + 4:
                return None
            same = last.get("w") == w
            last["w"] = w
            return w if same else None

        win = poll("the menu of button %d" % n, settled)
        heights[n] = win["h"]
    screenshot(s, "followed")
    # Button 3's menu holds two items, the others one.
    expect(heights[3] > heights[2] == heights[4], "menu heights %r" % heights)


def check_main_menu_etched(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")])})
    win = open_menu(s, proc, toolbar, 1)
    shot = menu_shot(s, proc, win, "main")
    # Captions right of the icon column. Enabled captions are dark text on
    # the ground; a disabled one is grey with its etched copy standing out
    # lighter than the ground. Separator lines run light across the whole
    # width and are no captions.
    area = pixels(s, shot, win["x"] + 30, win["y"] + FRAME, win["w"] - 36, win["h"] - 2 * FRAME)
    ground = area[0][-1]
    level = lambda p: sum(int(v) for v in p.split(","))
    lighter = lambda row: sum(1 for p in row if level(p) > level(ground) + 6)
    light_rows = [y for y, row in enumerate(area) if 0 < lighter(row) < len(row) // 2]
    bands = [y for i, y in enumerate(light_rows) if i == 0 or light_rows[i - 1] != y - 1]
    # With full-screen mode off, Normal alone is disabled: one band.
    expect(len(bands) == 1, "etched captions in %d bands (rows %r)" % (len(bands), light_rows))
    dark_rows = [y for y, row in enumerate(area) if any(level(p) < 200 for p in row)]
    expect(len(dark_rows) > 8 * 5, "captions: %d rows of text" % len(dark_rows))


def arguments_recorder(s, name, log):
    """A program of the sandboxed home that appends its name and each of
    its arguments, one per line, to `log`."""
    folder = os.path.join(s.home, "bin")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write('#!/bin/sh\n{ printf "%%s\\n" "%s"; for a in "$@"; do printf "[%%s]\\n" "$a"; done; } >> "%s"\n'
                % (name, log))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def item_y(win, n, pitch):
    """The middle of item n of a one-page menu without separators."""
    return win["y"] + FRAME + round((100 + (n - 1) * pitch) / 15) + 6


def hover(s, win, x, y):
    """Moves the pointer onto (x, y) of the menu a pixel to and fro, as a
    hand does, until the item there shows the highlight bar. A single move
    is not enough on a loaded machine: a menu button's tip shows a second
    after its menu opened, under the pointer resting on the button and so
    over the menu's first items, and a move that lands while the menu is
    still drawing its page can go unseen."""
    ground = lambda: pixels(s, screenshot(s, "hover"), win["x"] + win["w"] - 12, y, 1, 1)[0][0]
    plain = pixels(s, screenshot(s, "before-hover"), win["x"] + win["w"] - 12, win["y"] + FRAME + 2, 1, 1)[0][0]
    step = [0]

    def moved():
        step[0] += 1
        s.run(["xdotool", "mousemove", str(x + step[0] % 2), str(y)], check=True)
        return ground() != plain

    poll("the item under the pointer to highlight", moved)


def item_menu(s):
    log = os.path.join(s.home, "started.log")
    tool = arguments_recorder(s, "kvtool", log)
    other = arguments_recorder(s, "kvother", log)
    # A command line: the program and its arguments, one with a blank.
    items = [("Alpha", "", other), ("Tool", "", '"%s" --flag "two words"' % tool), ("Zulu", "", other)]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    return proc, toolbar, log


def check_menu_item_starts(s):
    proc, toolbar, log = item_menu(s)
    win = open_menu(s, proc, toolbar, 2)
    # Three items: the window is 100 + 2 pitches + a label + 200 twips high.
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
    hover(s, win, win["x"] + 40, item_y(win, 2, pitch))
    s.run(["xdotool", "click", "1"], check=True)
    poll("the item's program to start", lambda: log_lines(log))
    expect(log_lines(log) == ["kvtool", "[--flag]", "[two words]"], "started: %r" % log_lines(log))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)


def check_menu_keys_start(s):
    proc, toolbar, log = item_menu(s)
    open_menu_for_keys(s, proc, toolbar, 2)
    s.run(["xdotool", "key", "t"], check=True)
    s.run(["xdotool", "key", "Return"], check=True)
    poll("the item's program to start", lambda: log_lines(log))
    expect(log_lines(log) == ["kvtool", "[--flag]", "[two words]"], "started: %r" % log_lines(log))
    # Esc closes a menu opened again.
    open_menu_for_keys(s, proc, toolbar, 2)
    s.run(["xdotool", "key", "Escape"], check=True)
    poll("Esc to close the menu", lambda: menu_window(s, proc, toolbar) is None)
    expect(log_lines(log) == ["kvtool", "[--flag]", "[two words]"], "started again: %r" % log_lines(log))


def main_menu_item(s, proc, toolbar, n):
    """Chooses item n of the main menu with the keyboard."""
    open_menu_for_keys(s, proc, toolbar, 1)
    for _ in range(n):
        s.run(["xdotool", "key", "Down"], check=True)
    s.run(["xdotool", "key", "Return"], check=True)


def taskbar_entry(s, proc):
    """The window titled Korvane, minimised (iconic) and in the window
    manager's client list; None while there is none. A copy that has ended
    fails the check at once: it shows no entry however long one waits."""
    expect(proc.poll() is None, "the program ended with %r" % proc.poll())
    clients = s.run(["xprop", "-root", "_NET_CLIENT_LIST"])
    for w in s.korvane_windows(proc, "Korvane"):
        if "Iconic" in s.run(["xprop", "-id", w["id"], "WM_STATE"]) and \
                ("0x%x" % int(w["id"], 16)) in clients:
            return w
    return None


def check_main_menu_minimize(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")])})
    main_menu_item(s, proc, toolbar, 8)
    poll("the toolbar to go", lambda: s.toolbar(proc) is None)
    entry = poll("the taskbar entry", lambda: taskbar_entry(s, proc))
    screenshot(s, "minimized")
    # Restoring it from the taskbar brings the toolbar back.
    s.run(["xdotool", "windowactivate", entry["id"]])
    poll("the toolbar to come back", lambda: s.toolbar(proc))
    expect(proc.poll() is None, "the program ended")


def check_main_menu_exit(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")])})
    os.remove(s.path("kvane300.dat"))
    main_menu_item(s, proc, toolbar, 9)
    expect_ended(proc, "the program")
    expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options at exit %r" % s.read("kvane300.dat"))


def shown_tip(s, pointer):
    """The hover tip of a pointer resting at `pointer`: a small window 2 px
    left of it and 18 px below, on the screen. Two quick questions to the
    X server, so that the tip is seen well within the time it stands."""
    for w in s.windows():
        if (w["x"], w["y"]) == (pointer[0] - 2, pointer[1] + 18) and 10 < w["w"] and 10 < w["h"] < 60 \
                and s.info(w["id"])["viewable"]:
            return w
    return None


def jump_onto_first_item_through_tip(s, proc, toolbar, n):
    """Opens button n's menu with a click; once the button's tip stands over
    the menu's first item, one motion straight onto that item, where the tip
    is, and a click there. The tip goes away under the pointer, so the menu
    sees no move before the click."""
    win = open_menu(s, proc, toolbar, n)
    tip = poll("the button's tip over the menu", lambda: shown_tip(s, (button_x(toolbar, n), STRIP_Y)),
               interval=0.01)
    x, y = tip["x"] + tip["w"] // 2, item_y(win, 1, 0)
    s.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    expect(tip["y"] <= y < tip["y"] + tip["h"] and win["x"] <= x < win["x"] + win["w"],
           "the tip %r does not cover the first item of the menu %r at (%d, %d)" % (tip, win, x, y))
    return win


def check_main_menu_one_motion(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")])})
    jump_onto_first_item_through_tip(s, proc, toolbar, 1)
    # The main menu's first item opens the Customize window.
    poll("the Customize window", lambda: [w for w in s.korvane_windows(proc, "Korvane . Customize")
                                          if w["viewable"]])
    expect(proc.poll() is None, "the program ended")


def check_menu_one_motion(s):
    proc, toolbar, log = item_menu(s)
    jump_onto_first_item_through_tip(s, proc, toolbar, 2)
    poll("the first item's program to start", lambda: log_lines(log))
    expect(log_lines(log) == ["kvother"], "started: %r" % log_lines(log))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)


def workarea_right(s):
    """The right edge of the work area the window manager gives, else the screen's."""
    text = s.run(["xprop", "-root", "_NET_WORKAREA"])
    if "=" not in text:
        return SCREEN_W
    x, _, w, _ = (int(v) for v in text.split("=", 1)[1].split(",")[:4])
    return x + w


def check_menu_inside_work_area(s):
    long_names = [("Quarterly report of the regional offices %02d.txt" % i, "", "") for i in range(1, 4)]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", [("Item", "", "")]),
                                     "BMENU002.MNU": ("Files", "", long_names)},
                                 left_twips=SCREEN_W * 15)
    # Right-aligned: the toolbar ends near the screen's right edge.
    expect(toolbar["x"] + toolbar["w"] > SCREEN_W - 120, "toolbar at x %d, %d wide" % (toolbar["x"], toolbar["w"]))
    rightmost = 3
    win = open_menu(s, proc, toolbar, rightmost)
    screenshot(s, "menu-at-right")
    right = workarea_right(s)
    button_left = button_x(toolbar, rightmost) - BUTTON_PITCH // 2
    expect(win["w"] > right - button_left, "the menu (%d px) would fit right of its button anyway" % win["w"])
    expect(0 <= win["x"] and win["x"] + win["w"] <= right,
           "menu from x %d to %d on a work area ending at %d" % (win["x"], win["x"] + win["w"], right))
    # The moved menu still follows the pointer: the item under it highlights.
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / len(long_names)
    hover(s, win, win["x"] + 40, item_y(win, 2, pitch))
    screenshot(s, "menu-at-right-hover")


# A dock along the screen's foot: a window of the dock type that reserves
# its height (_NET_WM_STRUT_PARTIAL), made with Xlib and kept until the
# process ends.
DOCK_PROGRAM = r"""
import ctypes, signal, sys
display_name, width, height, screen_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
dpy = x11.XOpenDisplay(display_name.encode())
if not dpy:
    sys.exit("cannot open " + display_name)
win = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, screen_h - height, width, height, 0, 0, 0x404040)
atom = lambda name: x11.XInternAtom(dpy, name, 0)
def cardinals(prop, kind, values):
    data = (ctypes.c_long * len(values))(*values)
    x11.XChangeProperty(dpy, win, atom(prop), atom(kind), 32, 0, data, len(values))
class SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_int * 13)]
hints = SizeHints(flags=1 | 2 | 4 | 8, x=0, y=screen_h - height, width=width, height=height)  # US/P position, size
x11.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
x11.XSetWMNormalHints(dpy, win, ctypes.byref(hints))
cardinals(b"_NET_WM_WINDOW_TYPE", b"ATOM", [atom(b"_NET_WM_WINDOW_TYPE_DOCK")])
cardinals(b"_NET_WM_STRUT", b"CARDINAL", [0, 0, 0, height])
cardinals(b"_NET_WM_STRUT_PARTIAL", b"CARDINAL", [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1])
x11.XMapWindow(dpy, win)
x11.XFlush(dpy)
signal.pause()
"""


def workarea(s):
    """The first work area the window manager gives: x, y, width, height."""
    text = s.run(["xprop", "-root", "_NET_WORKAREA"])
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=", 1)[1].split(",")[:4])


def bottom_dock(s, height):
    """A dock `height` px high along the screen's foot; returns the bottom of
    the work area once the window manager leaves it out."""
    dock = spawn([sys.executable, "-c", DOCK_PROGRAM, s.display, str(SCREEN_W), str(height), str(SCREEN_H)],
                 env=s.env)
    s.procs.append(dock)
    area = poll("the work area to end above the dock",
                lambda: (lambda a: a if a and a[1] + a[3] == SCREEN_H - height else None)(workarea(s)))
    return area[1] + area[3]


def check_long_menu_above_dock(s):
    bottom = bottom_dock(s, 60)
    items = [("Item %d" % i, "", "") for i in range(1, 121)]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Long", "", items)})
    win = open_menu(s, proc, toolbar, 2)
    first = screenshot(s, "above-dock")
    # As high as the work area allows: its bottom less the top less 50 twips.
    expect(win["y"] + win["h"] <= bottom, "the menu ends at y %d, the work area at %d" % (win["y"] + win["h"], bottom))
    expect(win["h"] >= bottom - win["y"] - 6, "the menu (%d px from %d) stops short of the dock at %d" %
           (win["h"], win["y"], bottom))
    # The arrow buttons at the menu's foot answer: the next page shows.
    labels = lambda path: pixels(s, path, win["x"] + 30, win["y"] + FRAME, 60, 60)
    page0 = labels(first)
    press(s, win["x"] + win["w"] * 3 // 4, win["y"] + win["h"] - FRAME - 12)
    poll("the next page", lambda: labels(screenshot(s, "above-dock-page1")) != page0)


def check_menu_built_before_dock(s):
    """A long menu is built and kept while the screen has no dock; then a
    60-px dock comes at the screen's foot. Shown again, the menu ends above
    the dock, its arrow buttons in view."""
    items = [("Item %d" % i, "", "") for i in range(1, 121)]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Long", "", items)})
    win = open_menu(s, proc, toolbar, 2)
    expect(win["y"] + win["h"] > SCREEN_H - 60, "the menu ends at y %d, above where the dock will stand" %
           (win["y"] + win["h"]))
    # A second click on its button closes it; the built menu is kept.
    press(s, button_x(toolbar, 2))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)
    bottom = bottom_dock(s, 60)
    again = open_menu(s, proc, toolbar, 2)
    screenshot(s, "built-before-dock")
    expect(again["y"] + again["h"] <= bottom, "the menu ends at y %d, the work area at %d" %
           (again["y"] + again["h"], bottom))
    expect(again["h"] >= bottom - again["y"] - 6, "the menu (%d px from %d) stops short of the dock at %d" %
           (again["h"], again["y"], bottom))
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "menu_under_button": check_menu_under_button,
    "folder_entry_menu": check_folder_entry_menu,
    "watched_folder_odd_names": check_watched_folder_odd_names,
    "paged_menu": check_paged_menu,
    "second_click_closes": check_second_click_closes,
    "menus_follow_pointer": check_menus_follow_pointer,
    "main_menu_etched": check_main_menu_etched,
    "menu_item_starts": check_menu_item_starts,
    "menu_keys_start": check_menu_keys_start,
    "main_menu_minimize": check_main_menu_minimize,
    "main_menu_exit": check_main_menu_exit,
    "main_menu_one_motion": check_main_menu_one_motion,
    "menu_one_motion": check_menu_one_motion,
    "menu_inside_work_area": check_menu_inside_work_area,
    "long_menu_above_dock": check_long_menu_above_dock,
    "menu_built_before_dock": check_menu_built_before_dock,
}
