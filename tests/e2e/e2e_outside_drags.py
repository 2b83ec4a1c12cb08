# checks: drag_opens_menu_drop_on_item drop_link_titled_from_desktop
"""Drags from other programs while they cross the toolbar: a file dragged
over a menu button opens its menu under the pointer and can be dropped on
one of its items; a web link whose source window gives no title takes the
page title from another window of the desktop."""

import os
import subprocess
import time

from korvane_e2e import expect, poll
from e2e_drops import accept_link, drag_source_path, records, titles
from e2e_menus import FRAME, STRIP_Y, button_x, item_y, make_files, menu_window, pixels, restart_with, screenshot


def wiggle_until(s, what, point, done):
    """Moves the pointer a pixel to and fro on `point` (XDND sends a position
    per move) until `done()` answers something true; returns that."""
    step = [0]

    def moved():
        step[0] += 1
        s.run(["xdotool", "mousemove", str(point[0] + step[0] % 2), str(point[1])], check=True)
        time.sleep(0.05)
        return done()

    return poll(what, moved)


def press_on_source(s, title):
    win = poll("the drag source", lambda: next((w for w in s.windows() if w["title"] == title
                                                and w["w"] == 120), None))
    start = (win["x"] + 60, win["y"] + 40)
    s.run(["xdotool", "mousemove", str(start[0]), str(start[1])], check=True)
    s.run(["xdotool", "mousedown", "1"], check=True)
    return start


def glide(s, start, target, steps=20):
    for i in range(1, steps + 1):
        s.run(["xdotool", "mousemove", str(start[0] + (target[0] - start[0]) * i // steps),
               str(start[1] + (target[1] - start[1]) * i // steps)], check=True)
        time.sleep(0.03)


def check_drag_opens_menu_drop_on_item(s):
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items),
                                     "BMENU002.MNU": ("More", "", [("Delta", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    other_file = s.path("Menus", "BMENU002.MNU")
    other_before = open(other_file, "rb").read()
    dropped = make_files(os.path.join(s.home, "dropped"), ["notes.txt"])[0]
    source = subprocess.Popen([drag_source_path(), dropped], env=s.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(source)
    start = press_on_source(s, "kv drag source")

    # Over the main menu's button nothing opens; over button 2 its menu does.
    main_button = (button_x(toolbar, 1), STRIP_Y)
    glide(s, start, main_button)
    for dx in (1, 0, 1, 0, 1, 0):
        s.run(["xdotool", "mousemove", str(main_button[0] + dx), str(main_button[1])], check=True)
        time.sleep(0.1)
    expect(menu_window(s, proc, toolbar) is None, "a menu opened under the main menu's button")
    button2 = (button_x(toolbar, 2), STRIP_Y)
    glide(s, main_button, button2, steps=6)
    win = wiggle_until(s, "the menu of button 2 under the drag", button2, lambda: menu_window(s, proc, toolbar))
    expect(abs(win["x"] - (button2[0] - 12)) <= 24, "the menu is not under button 2: %r" % win)
    screenshot(s, "drag-menu-open")

    # Down into the menu, onto Bravo, which highlights under the drag.
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
    target = (win["x"] + 40, item_y(win, 2, pitch))
    glide(s, button2, target, steps=8)
    plain = pixels(s, screenshot(s, "drag-plain"), win["x"] + win["w"] - 12, win["y"] + FRAME + 2, 1, 1)[0][0]
    wiggle_until(s, "Bravo highlighted under the drag", target,
                 lambda: pixels(s, screenshot(s, "drag-over-item"), win["x"] + win["w"] - 12, target[1],
                                1, 1)[0][0] != plain)
    screenshot(s, "drag-over-item")
    s.run(["xdotool", "mouseup", "1"], check=True)

    poll("the dropped file in the menu file", lambda: len(records(menu_file)) == 5)
    expect(titles(menu_file) == ["Tools", "Alpha", "notes", "Bravo", "Charlie"],
           "the menu's records: %r" % titles(menu_file))
    record = records(menu_file)[2]
    expect(record[50:310].decode().strip() == dropped and record[310:].decode().strip() == dropped,
           "the dropped record: %r" % record)
    expect(open(other_file, "rb").read() == other_before, "the other menu changed")
    screenshot(s, "drag-dropped")
    expect(proc.poll() is None, "the program ended")


def check_drop_link_titled_from_desktop(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", [("Alpha", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    # A browser's window somewhere on the desktop: its caption is the page
    # title, a hyphen and the browser's name.
    browser = subprocess.Popen(["xterm", "-T", "Page - Browser", "-geometry", "40x5+400+200"], env=s.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(browser)
    poll("the browser window", lambda: any(w["title"] == "Page - Browser" for w in s.windows()))
    # The link comes from a dialog: an owned window, whose caption (even
    # with a hyphen) is no page title.
    address = "https://example.org/page"
    source = subprocess.Popen([drag_source_path(("e2e", "kv_link_source")), "--owned", "Save - Dialog",
                               "text/x-moz-url", address + "\nOther title"],
                              env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(source)
    poll("the source's owner", lambda: any(w["title"] == "kv link owner" for w in s.windows()))
    start = press_on_source(s, "Save - Dialog")
    target = (button_x(toolbar, 2), STRIP_Y)
    glide(s, start, target)
    wiggle_until(s, "the menu of button 2 under the drag", target, lambda: menu_window(s, proc, toolbar))
    screenshot(s, "link-hover")
    s.run(["xdotool", "mouseup", "1"], check=True)
    accept_link(s, proc, menu_file, address, "Page")


CHECKS = {
    "drag_opens_menu_drop_on_item": check_drag_opens_menu_drop_on_item,
    "drop_link_titled_from_desktop": check_drop_link_titled_from_desktop,
}
