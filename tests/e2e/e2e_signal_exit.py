# checks: signal_at_a_box_of_the_start signal_inside_a_refresh signal_inside_a_customize_save
"""A logout or kill (SIGTERM) that comes while the program is in the middle
of its work, sent twice as a logout may.

signal_at_a_box_of_the_start: a start on a Menus folder that holds no entry
asks whether to add the default entries; SIGTERM twice while that box
waits: the box goes unanswered (no entries are written), the start ends,
and the program ends by its exit with status 0, its toolbar's position
saved. Once at rest, once with the window manager stopped meanwhile.

signal_inside_a_refresh: the main menu's Refresh All on a Menus folder
emptied behind the program's back asks the same question from inside the
toolbar's rebuild; SIGTERM twice while it waits: the rebuild ends, then the
program, with status 0 and its files saved. Once at rest, once with the
window manager stopped meanwhile.

signal_inside_a_customize_save: Customize, its only menu button deleted,
closed by its window's close button and its save question answered Yes
with Enter: the save's update of the toolbar asks the same question; SIGTERM
twice while it waits: the save and its update end, then the program, with
status 0, the saved tree (no entry) and its files saved. Once at rest, once
with the window manager stopped meanwhile. Then three times as a logout
comes: an item deleted, the window closed, Enter at the question and SIGTERM
twice at once: status 0, the tree saved whole or not at all.

The program runs with freed memory filled (MALLOC_PERTURB_), so that a
window used after the exit released it ends the program with a crash
rather than by chance not."""

import os
import signal
import struct

from korvane_e2e import (expect, expect_ended, FIRST_START_OPTIONS, first_start_then_no_menus, menu_records, poll,
                         SCREEN_W, started)
from e2e_customize import click, key, open_customize
from e2e_menus import main_menu_item, write_menu

ENTRY_FILES = (".MNU", ".BTN", ".MFD")


def entries(menus):
    return sorted(n for n in os.listdir(menus) if n.upper().endswith(ENTRY_FILES))


def remove_entries(menus):
    for name in entries(menus):
        os.remove(os.path.join(menus, name))


def window_manager(s):
    """The session's window manager process (the display server comes first)."""
    return s.procs[1]


def terminate_at_the_box(s, proc, hold_window_manager):
    """Waits for the question about the default entries, then sends SIGTERM
    twice while it waits; with `hold_window_manager`, openbox is stopped
    from just before the signals until the program has ended. The program
    must end by itself with status 0."""
    poll("the question about the default entries", lambda: s.message_box(proc), busy=lambda: s.activity(proc))
    wm = window_manager(s)
    if hold_window_manager:
        os.kill(wm.pid, signal.SIGSTOP)
    try:
        proc.send_signal(signal.SIGTERM)
        proc.send_signal(signal.SIGTERM)
        expect_ended(proc, "the program after two SIGTERMs at the box")
    finally:
        if hold_window_manager:
            os.kill(wm.pid, signal.SIGCONT)
    s.window_manager_answers()


def expect_saved(s, what):
    """The exit saved the options and the toolbar's position (a left edge
    on the screen)."""
    expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options after %s: %r" % (what, s.read("kvane300.dat")))
    position = s.path("toolbarp.dat")
    saved = s.read("toolbarp.dat") if os.path.exists(position) else None
    expect(saved is not None and len(saved) == 4, "toolbar position after %s: %r" % (what, saved))
    left = struct.unpack("<f", saved)[0]
    expect(0 <= left <= SCREEN_W * 15, "saved left %r after %s" % (left, what))


def check_signal_at_a_box_of_the_start(s):
    menus = first_start_then_no_menus(s)
    s.env["MALLOC_PERTURB_"] = "165"
    for held in (False, True):
        what = "a signal at the start's box" + (" with the window manager stopped" if held else "")
        os.remove(s.path("toolbarp.dat"))
        proc = s.start_korvane()
        terminate_at_the_box(s, proc, held)
        expect(entries(menus) == [], "entries written after %s: %r" % (what, entries(menus)))
        expect_saved(s, what)


def check_signal_inside_a_refresh(s):
    menus = first_start_then_no_menus(s)
    s.env["MALLOC_PERTURB_"] = "165"
    for held in (False, True):
        what = "a signal inside Refresh All" + (" with the window manager stopped" if held else "")
        write_menu(os.path.join(menus, "BMENU001.MNU"), "One", "", [("Item", "", "")])
        proc = s.start_korvane()
        toolbar = started(s, proc)
        # Behind the program's back: the rebuild then finds no entry.
        remove_entries(menus)
        os.remove(s.path("toolbarp.dat"))
        main_menu_item(s, proc, toolbar, 2)
        terminate_at_the_box(s, proc, held)
        expect(entries(menus) == [], "entries written after %s: %r" % (what, entries(menus)))
        expect_saved(s, what)


def check_signal_inside_a_customize_save(s):
    menus = first_start_then_no_menus(s)
    s.env["MALLOC_PERTURB_"] = "165"
    for held in (False, True):
        what = "a signal inside a Customize save" + (" with the window manager stopped" if held else "")
        write_menu(os.path.join(menus, "BMENU001.MNU"), "One", "", [("Item", "", "")])
        proc = s.start_korvane()
        toolbar = started(s, proc)
        os.remove(s.path("toolbarp.dat"))
        win = open_customize(s, proc, toolbar)
        click(s, win["x"] + 40, win["y"] + 60)
        # Menu Buttons, its first and only button, deleted.
        key(s, win["id"], "Home Right Delete")
        s.send_delete_window(win["id"])
        s.answer(proc, "Return")  # Yes, save the changes
        terminate_at_the_box(s, proc, held)
        expect(entries(menus) == [], "entries after %s: %r" % (what, entries(menus)))
        expect_saved(s, what)
    # As a logout comes: the item deleted, the window closed, Enter at the
    # question and SIGTERM twice at once, wherever the program then is (the
    # question, the save, its update). The tree is saved whole or not at all.
    one = [("Item", "", ""), ("Other", "", "")]
    for round in range(3):
        what = "SIGTERM right after Enter at the save question (%d)" % (round + 1)
        remove_entries(menus)
        write_menu(os.path.join(menus, "BMENU001.MNU"), "One", "", one)
        before = menu_records(os.path.join(menus, "BMENU001.MNU"))
        proc = s.start_korvane()
        toolbar = started(s, proc)
        os.remove(s.path("toolbarp.dat"))
        win = open_customize(s, proc, toolbar)
        click(s, win["x"] + 40, win["y"] + 60)
        # Menu Buttons, its button, its first item, deleted.
        key(s, win["id"], "Home Right Right Down Delete")
        s.send_delete_window(win["id"])
        box = poll("the save question", lambda: s.message_box(proc))
        s.activate(box["id"])
        s.send_keys(box["id"], "Return")
        proc.send_signal(signal.SIGTERM)
        proc.send_signal(signal.SIGTERM)
        expect_ended(proc, "the program after " + what)
        after = menu_records(os.path.join(menus, "BMENU001.MNU"))
        expect(after in (before, [before[0], before[2]]), "the menu after %s: %r" % (what, after))
        print("%s: the tree was %s" % (what, "saved" if after != before else "not saved"))
        expect_saved(s, what)


CHECKS = {
    "signal_at_a_box_of_the_start": check_signal_at_a_box_of_the_start,
    "signal_inside_a_refresh": check_signal_inside_a_refresh,
    "signal_inside_a_customize_save": check_signal_inside_a_customize_save,
}
