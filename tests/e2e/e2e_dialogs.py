# checks: parked_menu_recovered library_icon_to_item properties_retitles_item menu_buttons_untick_and_back
"""End-to-end checks of the item dialogs' part of the program.

parked_menu_recovered: reordering the menu buttons parks every menu file
under a transient name (BMENUnnn.XXX) between its two renaming passes. A
program that ended in between leaves a menu parked; the next start puts it
back under a menu-file name before the toolbar is built, so the button and
its menu are still there.

library_icon_to_item: from Customize (main menu, "Customize..."), a menu
button selected, its Library label-button opens the icon Library; a double
click on the first icon hands its icon spec back to Customize, which comes
to the front with the focus while the Library stays open behind it, and
Update Toolbar stores the icon in the button's menu file.

properties_retitles_item: the item pop-up menu (Ctrl with the right button
on a menu item) opens Properties on its Selected Item page; a new title and
OK rewrite the item's record in the menu file, and the menu opened again is
wider for the longer title.

menu_buttons_untick_and_back: on the Properties dialog's Menu Buttons page,
a button's tick taken off and Apply take that button off the toolbar; the
tick put back and Apply bring it back."""

import os
import re

from korvane_e2e import FocusWatch, expect, expect_ended, first_start, poll
from e2e_drops import titles
from e2e_menus import (BUTTON_PITCH, FRAME, hover, item_y, menu_window, open_menu, open_menu_for_keys, popup_menu,
                       restart_with, screenshot)

TWIPS = 15  # twips per pixel at the display's 96 dpi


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
    s.click(times)


def shown(s, proc, title):
    for w in s.korvane_windows(proc):
        if w["viewable"] and w["title"] == title:
            return w
    return None


def settled(s, proc, title):
    """The shown window titled `title` once the window manager has placed
    it: the same geometry twice in a row, so clicks at offsets in it land
    where they are meant to even on a loaded machine."""
    return s.settled("the %s window" % title, lambda: shown(s, proc, title))


def active_window(s):
    return int(s.run(["xdotool", "getactivewindow"]).strip() or 0)


def stacking(s):
    """The managed windows' ids from the bottom of the stack to its top."""
    out = s.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", out)]


def in_front_of(s, proc, opener, library):
    """The window that asked for an icon is active and stands above the
    icon Library, which is still shown."""
    if active_window(s) != int(opener["id"], 16) or not shown(s, proc, " Icon Library"):
        return False
    order = stacking(s)
    ids = int(opener["id"], 16), int(library["id"], 16)
    return all(i in order for i in ids) and order.index(ids[1]) < order.index(ids[0])


def check_library_icon_to_item(s):
    proc, toolbar = first_start(s, "alt+n")
    first_menu = s.path("Menus", menu_files(s)[0])
    icons = s.path("Icons")
    names = sorted((n for n in os.listdir(icons) if n.lower().endswith(".ico") and not n.startswith(".")),
                   key=str.lower)
    expect(names, "no icons unpacked")
    spec = "\\icons\\" + names[0]

    # The main menu's first command opens Customize.
    open_menu_for_keys(s, proc, toolbar, 1)
    s.run(["xdotool", "key", "Down", "Return"], check=True)
    cust = settled(s, proc, "Korvane . Customize")
    s.activate(cust["id"])
    # The first menu button in the tree (under "Menu Buttons"), then its
    # Icon box's Library label-button.
    click(s, cust["x"] + 99, cust["y"] + 70)
    click(s, cust["x"] + 478, cust["y"] + 248)
    # The Library's one-time tip comes first (a first start shows it); OK
    # lets the Library open.
    tip = poll("the Library's tip", lambda: shown(s, proc, "   Tip"))
    s.activate(tip["id"])
    s.send_keys(tip["id"], "Return")
    library = settled(s, proc, " Icon Library")
    poll("the All Categories cache", lambda: s.find(icons, "CAT15.ics"))
    # A double click on the first cell sends it to Customize, which comes
    # to the front; the Library stays open behind it.
    click(s, library["x"] + 154, library["y"] + 31, 2)
    poll("Customize in front of the open Library", lambda: in_front_of(s, proc, cust, library))
    screenshot(s, "library-behind-customize")
    click(s, cust["x"] + 379, cust["y"] + 378)  # Update Toolbar

    def stored():
        with open(first_menu, "rb") as f:
            return f.read(570)[50:310].decode("utf-8").rstrip(" ") == spec
    poll("the icon in the menu button's file", stored)


def item_popup(s, proc, win, n):
    """Ctrl with the right button on item n of the shown menu: the program's
    pop-up menu (option 19 off) rather than the desktop's for the item's file."""
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
    hover(s, win, win["x"] + 40, item_y(win, n, pitch))
    s.run(["xdotool", "keydown", "ctrl", "click", "3", "keyup", "ctrl"], check=True)
    return poll("the pop-up menu", lambda: popup_menu(s, proc, win))


def open_properties(s, proc, win, n):
    """Properties, the last command the pop-up has enabled on a menu item."""
    item_popup(s, proc, win, n)
    s.run(["xdotool", "key", "Up"], check=True)
    screenshot(s, "popup-properties")
    s.run(["xdotool", "key", "Return"], check=True)
    dialog = settled(s, proc, "Properties")
    s.activate(dialog["id"])
    return dialog


def at_twips(s, dialog, left, top):
    click(s, dialog["x"] + round(left / TWIPS), dialog["y"] + round(top / TWIPS))


def check_properties_retitles_item(s):
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    win = open_menu(s, proc, toolbar, 2)
    dialog = open_properties(s, proc, win, 2)
    screenshot(s, "properties-item")
    new_title = "Bravo with a much longer title than before"
    # The Title box, emptied and typed over.
    at_twips(s, dialog, 350 + 2500, 1850 + 157)
    s.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
    s.run(["xdotool", "type", "--delay", "20", new_title], check=True)
    screenshot(s, "properties-typed")
    at_twips(s, dialog, 1895 + 600, 4820 + 172)  # OK
    poll("the new title in the menu file", lambda: titles(menu_file) == ["Tools", "Alpha", new_title, "Charlie"])
    with open(menu_file, "rb") as f:
        record = f.read()[2 * 570:3 * 570]
    expect(record[:50] == new_title.encode().ljust(50, b" ") and record[310:].decode().rstrip(" ") == "/bin/true",
           "the item's record: %r" % record)
    poll("the dialog to close", lambda: shown(s, proc, "Properties") is None)
    # The menu comes back, drawn again from the file: wider for the longer title.
    again = poll("the menu wider than %d px" % win["w"],
                 lambda: (lambda m: m if m and m["w"] > win["w"] else None)(menu_window(s, proc, toolbar)))
    screenshot(s, "retitled-menu")
    expect(again["h"] == win["h"], "the menu is %d px high, was %d" % (again["h"], win["h"]))
    expect(proc.poll() is None, "the program ended")


def check_menu_buttons_untick_and_back(s):
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items), "BMENU002.MNU": ("Games", "", items)})
    win = open_menu(s, proc, toolbar, 2)
    dialog = open_properties(s, proc, win, 2)
    at_twips(s, dialog, 120 + 3800, 120 + 165)  # the Menu Buttons tab
    screenshot(s, "properties-buttons")

    right = toolbar["x"] + toolbar["w"]

    def toggled_width(wanted):
        # A click on the tick box of the first button's node, then Apply,
        # which has ended once the dialog has the focus back from the
        # rebuilt toolbar: the toolbar has its new size and place before
        # the rebuild ends, and a click on the dialog before that would run
        # inside it. The rebuilt toolbar is sized before it is placed: the
        # wait is for both, its width and its right edge where it was.
        at_twips(s, dialog, 525, 840)
        watch = FocusWatch(s, dialog["id"])
        try:
            at_twips(s, dialog, 4395 + 600, 4820 + 172)
            poll("Apply to give the dialog the focus back", watch.came_back)
        finally:
            watch.close()
        return poll("the toolbar %d px wide, ending at %d" % (wanted, right),
                    lambda: (lambda b: b if b and b["w"] == wanted and b["x"] + b["w"] == right else None)(
                        s.toolbar(proc)))

    narrower = toggled_width(toolbar["w"] - BUTTON_PITCH)
    screenshot(s, "button-unticked")
    # The toolbar keeps its right edge where it was.
    expect(narrower["x"] + narrower["w"] == toolbar["x"] + toolbar["w"],
           "the toolbar's right edge moved from %d to %d" % (toolbar["x"] + toolbar["w"], narrower["x"] + narrower["w"]))
    toggled_width(toolbar["w"])
    screenshot(s, "button-ticked")
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "parked_menu_recovered": check_parked_menu_recovered,
    "library_icon_to_item": check_library_icon_to_item,
    "properties_retitles_item": check_properties_retitles_item,
    "menu_buttons_untick_and_back": check_menu_buttons_untick_and_back,
}
