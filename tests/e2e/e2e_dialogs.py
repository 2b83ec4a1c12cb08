# checks: parked_menu_recovered
"""End-to-end checks of the item dialogs' part of the program.

parked_menu_recovered: reordering the menu buttons parks every menu file
under a transient name (BMENUnnn.XXX) between its two renaming passes. A
program that ended in between leaves a menu parked; the next start puts it
back under a menu-file name before the toolbar is built, so the button and
its menu are still there."""

import os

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


CHECKS = {
    "parked_menu_recovered": check_parked_menu_recovered,
}
