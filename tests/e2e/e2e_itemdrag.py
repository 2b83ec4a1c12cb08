# checks: ctrl_drag_within_menu ctrl_drag_between_menus ctrl_drag_item_to_button ctrl_drag_single_buttons ctrl_drag_released_during_menu_build ctrl_drag_picked_up_while_the_program_is_held
"""Items carried with Ctrl and the left button on the real program: the
drag holds the pointer until the release, menus open under the item on its
way, and the release drops it where the pointer is; the menu files are
checked byte by byte."""

import ctypes
import os
import signal
import time

from korvane_e2e import expect, poll
from e2e_drops import records
from e2e_menus import (FRAME, STRIP_Y, arguments_recorder, button_x, hover, icon_cells, item_y, log_lines,
                       make_files, menu_window, open_menu, restart_with, screenshot)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_picture(s):
    """The picture the display's pointer shows now: (width, height, hot spot,
    pixels), read with the XFIXES extension."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(s.env["DISPLAY"].encode())
    expect(bool(display), "the display cannot be opened")
    try:
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(display)
        expect(bool(image), "no pointer picture")
        c = image.contents
        pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
        picture = (c.width, c.height, (c.xhot, c.yhot), pixels)
        x11.XFree(image)
        return picture
    finally:
        x11.XCloseDisplay(display)


def is_item_picture(picture):
    """The drag picture: the item's icon, 32 px square, held at its middle."""
    return picture[:3] == (32, 32, (16, 16)) and any(p >> 24 for p in picture[3])


def pick_up(s):
    """Ctrl and the left button down where the pointer is."""
    s.run(["xdotool", "keydown", "ctrl", "mousedown", "1"], check=True)


def move_to(s, frm, to):
    """Moves the pointer from `frm` to `to` (screen pixels) at a hand's pace.
    The release needs no tick of the tracking timer there: it takes its own
    look at the pointer; what a tick shows (a menu sprung open, the drag
    pointer's picture) the callers wait for."""
    for i in range(1, 9):
        x = frm[0] + (to[0] - frm[0]) * i // 8
        y = frm[1] + (to[1] - frm[1]) * i // 8
        s.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        time.sleep(0.03)
    return to


def release(s, copy=False):
    """The release; Ctrl is let go first unless the item is to be copied."""
    if not copy:
        s.run(["xdotool", "keyup", "ctrl"], check=True)
    s.run(["xdotool", "mouseup", "1"], check=True)
    if copy:
        s.run(["xdotool", "keyup", "ctrl"], check=True)


def carry(s, path, copy=False, at_each=None):
    """Picks the item up at the first point of `path`, carries it along the
    path and releases it at its end."""
    pick_up(s)
    here = path[0]
    for target in path:
        here = move_to(s, here, target)
        if at_each:
            at_each(target)
    screenshot(s, "carry-end")
    release(s, copy)


def check_ctrl_drag_within_menu(s):
    icon = s.path("Icons", "W95MBX02.ICO")
    items = [("Alpha", icon, "/bin/true"), ("Bravo", "", "/bin/false"), ("Charlie", "", "/bin/true"),
             ("Delta", "", "/bin/false")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    before = records(menu_file)
    win = open_menu(s, proc, toolbar, 2)
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / len(items)
    x = win["x"] + 40
    hover(s, win, x, item_y(win, 1, pitch))
    resting = pointer_picture(s)
    expect(not is_item_picture(resting), "the pointer shows an item before any drag")
    outside = (x, win["y"] + win["h"] + 150)
    over_delta = (x, item_y(win, 4, pitch))
    # The drag pointer follows the pointer at the drag timer's ticks: over
    # the desktop the no-drop picture, over the menu the item's.
    wanted = {outside: ("the no-drop pointer over the desktop",
                        lambda p: not is_item_picture(p) and p != resting),
              over_delta: ("the item's picture over the menu", is_item_picture)}

    def pointer_shows(at):
        if at in wanted:
            what, ok = wanted[at]
            poll(what, lambda: ok(pointer_picture(s)))
    # Alpha over the desktop, then onto Delta: it goes in front of Delta,
    # and away from the top.
    carry(s, [(x, item_y(win, 1, pitch)), outside, over_delta], at_each=pointer_shows)
    want = [before[0], before[2], before[3], before[1], before[4]]
    poll("the item moved in the menu file", lambda: records(menu_file) == want)
    poll("the pointer back to its own picture", lambda: not is_item_picture(pointer_picture(s)))
    expect(proc.poll() is None, "the program ended")


def pick_up_bravo(s, games):
    """Tools (button 2) holds Alpha, Bravo and Charlie, Games (button 3) the
    given items; Bravo is picked up in the open Tools menu. Returns the
    process, the toolbar, the Tools menu window, the pointer, both menu
    files and their records before the drag."""
    tools = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/false"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", tools), "BMENU002.MNU": ("Games", "", games)})
    files = s.path("Menus", "BMENU001.MNU"), s.path("Menus", "BMENU002.MNU")
    win = open_menu(s, proc, toolbar, 2)
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / len(tools)
    start = (win["x"] + 40, item_y(win, 2, pitch))
    before = [records(f) for f in files]
    hover(s, win, *start)
    pick_up(s)
    return proc, toolbar, win, start, files, before


def check_ctrl_drag_between_menus(s):
    games = [("Xray", "", "/bin/true"), ("Yankee", "", "/bin/false")]
    proc, toolbar, win, start, (tools_file, games_file), (tools_before, games_before) = pick_up_bravo(s, games)
    # Over button 3 the Games menu opens under the item.
    here = move_to(s, start, (button_x(toolbar, 3), STRIP_Y))
    games_win = poll("the Games menu under the item",
                     lambda: next((w for w in [menu_window(s, proc, toolbar)] if w and w["x"] > win["x"]), None))
    screenshot(s, "sprung-open")
    games_pitch = ((games_win["h"] - 2 * FRAME) * 15 - 300) / len(games)
    target = (games_win["x"] + 40, item_y(games_win, 2, games_pitch))
    here = move_to(s, here, (target[0], games_win["y"] + 4))
    move_to(s, here, target)
    release(s)
    poll("Bravo in front of Yankee", lambda: records(games_file) == [games_before[0], games_before[1],
                                                                     tools_before[2], games_before[2]])
    expect(records(tools_file) == [tools_before[0], tools_before[1], tools_before[3]],
           "Bravo still in its own menu: %r" % [r[:50].strip() for r in records(tools_file)])
    expect(proc.poll() is None, "the program ended")


def check_ctrl_drag_item_to_button(s):
    games = [("Xray", "", "/bin/true")]
    proc, toolbar, win, start, (tools_file, games_file), (tools_before, games_before) = pick_up_bravo(s, games)
    # Released on button 3 itself: Bravo goes to the end of its menu.
    move_to(s, start, (button_x(toolbar, 3) + 5, STRIP_Y))
    release(s)
    poll("Bravo at the end of the Games menu", lambda: records(games_file) == games_before + [tools_before[2]])
    expect(records(tools_file) == [tools_before[0], tools_before[1], tools_before[3]],
           "Bravo still in its own menu: %r" % [r[:50].strip() for r in records(tools_file)])
    # The pointer stands in the middle of button 3, its menu open under it.
    games_win = poll("the Games menu open", lambda: next(
        (w for w in [menu_window(s, proc, toolbar)] if w and w["x"] > win["x"]), None))
    screenshot(s, "dropped-on-button")
    where = s.run(["xdotool", "getmouselocation", "--shell"], check=True)
    pointer = dict(line.split("=") for line in where.split())
    expect(abs(int(pointer["X"]) - button_x(toolbar, 3)) <= 1, "the pointer is not on button 3: %r" % pointer)
    expect(games_win["x"] > toolbar["x"], "the menu's place: %r" % games_win)
    expect(proc.poll() is None, "the program ended")


def check_ctrl_drag_single_buttons(s):
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    folder = s.path("Menus")

    def buttons():
        names = sorted(n for n in os.listdir(folder) if n.upper().endswith(".BTN"))
        return [records(os.path.join(folder, n))[0] for n in names]

    run, marker = buttons()
    first, second = e2e_singles.single_button_middle(toolbar, 1), e2e_singles.single_button_middle(toolbar, 2)
    # Run released in the strip's left margin, where no button is: it
    # becomes the last one.
    s.move_pointer(*first)
    carry(s, [first, (first[0] - 10, first[1])])
    poll("Run moved after Marker", lambda: buttons() == [marker, run])
    # The toolbar did not wander while the strip grew and shrank again.
    expect(s.toolbar(proc)["x"] == toolbar["x"], "the toolbar moved: %r" % s.toolbar(proc))
    # Marker copied in front of Run with Ctrl held at the release.
    s.move_pointer(*first)
    carry(s, [first, second], copy=True)
    poll("Marker copied in front of Run", lambda: buttons() == [marker, marker, run])
    screenshot(s, "singles-arranged")
    expect(proc.poll() is None, "the program ended")


def boxes(s, proc):
    """The message boxes of the program on the screen."""
    return [w for w in s.korvane_windows(proc, "Korvane") if w["viewable"] and not w["override"]]


def released_during_menu_build(s, held):
    """A menu whose build stands in a box (a listed folder holds a file no
    entry can hold) is not built again inside that box: an item dropped on
    its button meanwhile lands, and the menu is built afresh once the box
    has gone, with every item in place. With `held`, the program is stopped
    while the item is picked up and the pointer goes on to the button: the
    press must pick the item up before the menu mode follows the pointer
    there (else the build's box takes the press, and nothing is carried)."""
    log = os.path.join(s.home, "started.log")
    alpha, bravo = arguments_recorder(s, "kvalpha", log), arguments_recorder(s, "kvbravo", log)
    folder = os.path.join(s.root, "listed")
    make_files(folder, ["a.txt", "b.txt", "c.txt "])
    tools = [("Alpha", alpha, alpha), ("Bravo", bravo, bravo)]
    listing = [("Before", alpha, alpha), ("Listed", "", folder + "/*.*")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", tools), "BMENU002.MNU": ("Listing", "", listing)})
    tools_file, listing_file = s.path("Menus", "BMENU001.MNU"), s.path("Menus", "BMENU002.MNU")
    listing_before = records(listing_file)
    win = open_menu(s, proc, toolbar, 2)
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / len(tools)
    hover(s, win, win["x"] + 40, item_y(win, 2, pitch))
    bravo_record = records(tools_file)[2]
    # Over button 3 its menu is built under the item, and its box stands.
    if held:
        os.kill(proc.pid, signal.SIGSTOP)
    try:
        pick_up(s)
        over_button = (button_x(toolbar, 3), STRIP_Y)
        s.run(["xdotool", "mousemove", str(over_button[0]), str(over_button[1])], check=True)
        if held:
            # The display has the move, and the press before it, before the
            # program goes on.
            poll("the pointer on button 3", lambda: s.xdisplay.pointer() == over_button)
    finally:
        if held:
            os.kill(proc.pid, signal.SIGCONT)
    first = poll("the box of the listing's build", lambda: boxes(s, proc))
    expect(len(first) == 1, "%d boxes at once" % len(first))
    # Released on the button while the box stands: Bravo goes to the end of
    # the Listing menu.
    release(s)
    poll("Bravo at the end of the Listing menu", lambda: records(listing_file) == listing_before + [bravo_record])
    screenshot(s, "dropped-during-build")
    # One box at a time, each answered as it comes, until the menu stands
    # built afresh: Before, a.txt, b.txt and Bravo, each with its icon.
    def rebuilt():
        shown = boxes(s, proc)
        expect(len(shown) <= 1, "%d boxes at once: %r" % (len(shown), shown))
        if shown:
            # Return typed as a user types it, once the box has the keyboard.
            box = shown[0]
            s.run(["xdotool", "windowactivate", box["id"]])
            poll("the box to take the keyboard",
                 lambda: s.run(["xdotool", "getwindowfocus"]).strip() == str(int(box["id"], 16)))
            s.run(["xdotool", "key", "Return"], check=True)
            poll("the box to close", lambda: not s.info(box["id"])["viewable"])
            return None
        menu = menu_window(s, proc, toolbar)
        if not menu or menu["x"] <= win["x"]:
            return None
        cells = icon_cells(s, screenshot(s, "rebuilt"), menu)
        return (menu, cells) if len(cells) == 4 and menu == menu_window(s, proc, toolbar) else None
    listing_win, cells = poll("the Listing menu built afresh", rebuilt)
    expect(all(c >= 3 for c in cells), "blank icon cells: %r" % cells)
    # Bravo, the last item, starts its program: its middle stands 200
    # twips and half a line above the foot of the window's client area.
    last = listing_win["y"] + listing_win["h"] - FRAME - round(200 / 15) - 6
    hover(s, listing_win, listing_win["x"] + 40, last)
    s.run(["xdotool", "click", "1"], check=True)
    poll("Bravo's program to start", lambda: log_lines(log))
    expect(log_lines(log) == ["kvbravo"], "started: %r" % log_lines(log))
    expect(proc.poll() is None, "the program ended")


def check_ctrl_drag_released_during_menu_build(s):
    released_during_menu_build(s, held=False)


def check_ctrl_drag_picked_up_while_the_program_is_held(s):
    released_during_menu_build(s, held=True)


CHECKS = {
    "ctrl_drag_item_to_button": check_ctrl_drag_item_to_button,
    "ctrl_drag_single_buttons": check_ctrl_drag_single_buttons,
    "ctrl_drag_between_menus": check_ctrl_drag_between_menus,
    "ctrl_drag_within_menu": check_ctrl_drag_within_menu,
    "ctrl_drag_released_during_menu_build": check_ctrl_drag_released_during_menu_build,
    "ctrl_drag_picked_up_while_the_program_is_held": check_ctrl_drag_picked_up_while_the_program_is_held,
}
