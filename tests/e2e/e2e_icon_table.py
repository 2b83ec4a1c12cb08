# checks: icon_numbers_two_users
"""The icon numbers a program folder's files hold mean the same icons for
everyone who runs the program from that folder.

icon_numbers_two_users: one person starts the program in a writable folder
and opens a menu that lists the desktop ("File System", "Home", "Trash"):
the listing stores icon numbers in the folder. The folder is then read-only
for a second person with a home of their own (a read-only bind mount in a
private mount namespace), whose run cannot list the desktop again and shows
the stored listing: every icon is the one the first person saw, the
folder's icon table is left as it was, and that person gets no table of
their own.
"""

import os
import subprocess

import e2e_faults as faults
from korvane_e2e import CheckFailed, expect, expect_ended, first_start_then_no_menus, poll, spawn, started, TIMEOUT
from e2e_menus import (FRAME, ICON_X, button_x, icon_cells, make_files, menu_shot, menu_window, pixels, press,
                       write_menu)

TABLE = "sysimage.lst"


def icon_column(s, shot, win):
    """The icon column of a menu window in a screenshot, row by row."""
    return pixels(s, shot, win["x"] + ICON_X, win["y"] + FRAME, 16, win["h"] - 2 * FRAME)


def answered_boxes(s, proc, until, what):
    """Waits for until() while answering the program's boxes (a folder that
    cannot be written may be said once a run)."""
    while True:
        poll(what, lambda: until() or s.message_box(proc))
        box = s.message_box(proc)
        if box is None:
            return
        faults.close_box(s, box, "Return")


def desktop_menu(s, proc, toolbar, name):
    """Opens the menu of the third button (the desktop's listing) and
    returns its window and the icon column drawn in it."""
    press(s, button_x(toolbar, 3))
    answered_boxes(s, proc, lambda: menu_window(s, proc, toolbar), "the desktop's menu")
    win = s.settled("the desktop's menu", lambda: menu_window(s, proc, toolbar))
    shot = menu_shot(s, proc, win, name)
    return win, shot, icon_column(s, shot, win)


def user_env(s, home):
    env = dict(s.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(home, ".run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env


def start_read_only_as(s, env):
    """The program in its folder, made read-only for this run alone."""
    log = open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w")
    proc = spawn(["unshare", "-m", "sh", "-c",
                  'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$1/korvane"', "sh", s.prog],
                 env=env, cwd=s.root, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    s.korvane.append(proc)
    return proc


def check_icon_numbers_two_users(s):
    probe = subprocess.run(["unshare", "-m", "true"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT)
    if probe.returncode != 0:
        raise CheckFailed("cannot make a private mount namespace here: " + probe.stderr.decode())
    menus = first_start_then_no_menus(s)
    docs = make_files(os.path.join(s.root, "docs"), ["notes.txt", "page.html", "photo.png"])
    write_menu(os.path.join(menus, "BMENU001.MNU"), "Files", "", [(os.path.basename(p), p, p) for p in docs])
    write_menu(os.path.join(menus, "BMENU002.MNU"), "Desktop", "", [("Desktop Items", "", "CSIDL_DESKTOP")])
    os.makedirs(os.path.join(s.env["XDG_DATA_HOME"], "Trash", "files"))

    # The first person, in a folder they can write.
    proc = s.start_korvane()
    toolbar = started(s, proc)
    expect(s.message_box(proc) is None, "a box at the first person's start")
    win_a, shot, column_a = desktop_menu(s, proc, toolbar, "first-person-desktop")
    cells_a = icon_cells(s, shot, win_a)
    expect(len(cells_a) >= 3 and all(c >= 3 for c in cells_a), "the desktop's icons: %r" % cells_a)
    press(s, button_x(toolbar, 3))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first person's run")
    table = s.find(s.prog, TABLE)
    expect(table is not None, "no icon table in the program folder: %r" % os.listdir(s.prog))
    with open(table, "rb") as f:
        numbers = f.read()
    expect(b"\nicon:user-home\n" in numbers and b"\nicon:drive-harddisk\n" in numbers,
           "the table holds %r" % numbers)

    # The second person: another home, the folder read-only.
    home_b = os.path.join(s.root, "home-b")
    env_b = user_env(s, home_b)
    proc = start_read_only_as(s, env_b)
    answered_boxes(s, proc, lambda: s.minimize_window(proc) and s.toolbar(proc), "the second person's start")
    toolbar = s.toolbar(proc)
    win_b, _, column_b = desktop_menu(s, proc, toolbar, "second-person-desktop")
    expect((win_b["w"], win_b["h"]) == (win_a["w"], win_a["h"]),
           "the menus differ in size: %r, %r" % (win_a, win_b))
    wrong = [row for row, (a, b) in enumerate(zip(column_a, column_b)) if a != b]
    expect(not wrong, "the second person's icons differ from the first's in rows %r" % wrong[:8])
    with open(table, "rb") as f:
        expect(f.read() == numbers, "the read-only folder's table changed")
    own = os.path.join(env_b["XDG_CONFIG_HOME"], "korvane", "system-image-list")
    expect(not os.path.exists(own), "the second person got an icon table of their own")

    press(s, button_x(toolbar, 3))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)
    s.send_delete_window(s.minimize_window(proc)["id"])
    box = poll("the box of the failed save at exit", lambda: s.message_box(proc))
    faults.close_box(s, box, "Return")
    expect_ended(proc, "the second person's run")


CHECKS = {
    "icon_numbers_two_users": check_icon_numbers_two_users,
}
