# checks: parked_menu_recovered library_icon_to_item
"""End-to-end checks of the item dialogs' part of the program.

parked_menu_recovered: reordering the menu buttons parks every menu file
under a transient name (BMENUnnn.XXX) between its two renaming passes. A
program that ended in between leaves a menu parked; the next start puts it
back under a menu-file name before the toolbar is built, so the button and
its menu are still there.

library_icon_to_item: from Customize (main menu, "Customize..."), a menu
button selected, its Library label-button opens the icon Library; a double
click on the first icon hands its icon spec back to Customize, and Update
Toolbar stores it in the button's menu file."""

import os
import time

from korvane_e2e import expect, expect_ended, first_start, poll


def menu_files(s):
    folder = s.path("Menus")
    return sorted(name for name in os.listdir(folder) if name.lower().endswith(".mnu"))


def check_parked_menu_recovered(s):
    proc, toolbar = first_start(s, "alt+n")
    names = menu_files(s)
    expect(len(names) >= 2, "the first start wrote %r" % names)
    window = s.minimize_window(proc)
    s.send_delete_window(window["id"])
    expect_ended(proc, "the program")

    # The last menu stands parked, as an interrupted reordering leaves it.
    last = s.path("Menus", names[-1])
    with open(last, "rb") as f:
        contents = f.read()
    parked = s.path("Menus", names[-1][:-4] + ".XXX")
    os.rename(last, parked)

    again = s.start_korvane()
    bar = poll("the toolbar of the next start", lambda: s.toolbar(again))
    poll("the next start to finish", lambda: s.minimize_window(again))
    expect(not os.path.exists(parked), "the parked menu is still parked")
    expect(menu_files(s) == names, "menu files %r, were %r" % (menu_files(s), names))
    with open(s.path("Menus", names[-1]), "rb") as f:
        expect(f.read() == contents, "the recovered menu's contents changed")
    # Every button is back on the toolbar: it is as wide as before.
    expect(bar["w"] == toolbar["w"], "toolbar %d px wide, was %d" % (bar["w"], toolbar["w"]))


def click(s, x, y, times=1):
    s.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    s.run(["xdotool", "click", "--repeat", str(times), "--delay", "80", "1"], check=True)


def shown(s, proc, title):
    for w in s.korvane_windows(proc):
        if w["viewable"] and w["title"] == title:
            return w
    return None


def settled(s, proc, title):
    """The shown window titled `title` once the window manager has placed
    it: the same geometry twice in a row, so clicks at offsets in it land
    where they are meant to even on a loaded machine."""
    last = [None]

    def same_twice():
        w = shown(s, proc, title)
        key = w and (w["x"], w["y"], w["w"], w["h"])
        if key and key == last[0]:
            return w
        last[0] = key
        time.sleep(0.2)
        return None
    return poll("the %s window to be placed" % title, same_twice)


def check_library_icon_to_item(s):
    proc, toolbar = first_start(s, "alt+n")
    first_menu = s.path("Menus", menu_files(s)[0])
    icons = s.path("Icons")
    names = sorted((n for n in os.listdir(icons) if n.lower().endswith(".ico") and not n.startswith(".")),
                   key=str.lower)
    expect(names, "no icons unpacked")
    spec = "\\icons\\" + names[0]

    # The main menu's first command opens Customize.
    click(s, toolbar["x"] + 12, 6)
    s.run(["xdotool", "key", "Down"], check=True)
    s.run(["xdotool", "key", "Return"], check=True)
    cust = settled(s, proc, "Korvane . Customize")
    s.run(["xdotool", "windowactivate", "--sync", cust["id"]])
    # The first menu button in the tree (under "Menu Buttons"), then its
    # Icon box's Library label-button, until the Library shows.
    click(s, cust["x"] + 99, cust["y"] + 70)

    def open_library():
        click(s, cust["x"] + 478, cust["y"] + 248)
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            library = shown(s, proc, " Icon Library")
            if library:
                return library
            time.sleep(0.1)
        return None

    library = poll("the icon Library", open_library)
    poll("the All Categories cache", lambda: s.find(icons, "CAT15.ics"))
    # A double click on the first cell sends it to Customize, which comes to the front.
    click(s, library["x"] + 154, library["y"] + 31, 2)
    poll("Customize in front", lambda: int(s.run(["xdotool", "getactivewindow"]).strip() or 0) == int(cust["id"], 16))
    click(s, cust["x"] + 379, cust["y"] + 378)  # Update Toolbar

    def stored():
        with open(first_menu, "rb") as f:
            return f.read(570)[50:310].decode("utf-8").rstrip(" ") == spec
    poll("the icon in the menu button's file", stored)


CHECKS = {
    "parked_menu_recovered": check_parked_menu_recovered,
    "library_icon_to_item": check_library_icon_to_item,
}
