# checks: icon_numbers_two_users
"""The icon numbers a program folder's files hold mean the same icons for
everyone who runs the program from that folder, and each person's special
folders list that person's items.

icon_numbers_two_users: one person starts the program in a writable folder
and opens a menu that lists the desktop ("File System", "Home", "Trash" and
the files on their desktop): the listing stores icon numbers in the folder.
The folder is then read-only for a second person with a home and desktop of
their own (a read-only bind mount in a private mount namespace). Their menu
lists their own desktop as it is then, not the listing stored in the folder:
the places and a document show the icons the first person saw, their
desktop entry (an icon new to the folder's table, numbered for that run
only) shows its icon, and choosing that entry starts it, twice in a row;
the folder's icon table is left as it was, and that person gets no table of
their own.
"""

import os
import subprocess

import e2e_faults as faults
from korvane_e2e import CheckFailed, expect, expect_ended, first_start_then_no_menus, poll, spawn, started, TIMEOUT
from e2e_menus import (FRAME, ICON_X, arguments_recorder, button_x, log_lines, make_files, menu_shot, menu_window,
                       open_menu_for_keys, pixels, press, write_menu)

TABLE = "sysimage.lst"


def icon_column(s, shot, win):
    """The icon column of a menu window in a screenshot, row by row."""
    return pixels(s, shot, win["x"] + ICON_X, win["y"] + FRAME, 16, win["h"] - 2 * FRAME)


def item_icons(column):
    """The icons of a menu's icon column, top to bottom: each run of at least
    8 rows that are not the plain ground, as its rows."""
    ground = column[0][15]
    cells, run = [], []
    for row in column + [[ground] * 16]:
        if any(p != ground for p in row):
            run.append(tuple(row))
        elif run:
            if len(run) >= 8:
                cells.append(tuple(run))
            run = []
    return cells


def colours(cell):
    return len({p for row in cell for p in row})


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


def close_menu(s, proc, toolbar):
    press(s, button_x(toolbar, 3))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)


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
    make_files(os.path.join(s.home, "Desktop"), ["a-notes.txt"])

    # The first person, in a folder they can write: a document, File
    # System, Home, Trash.
    proc = s.start_korvane()
    toolbar = started(s, proc)
    expect(s.message_box(proc) is None, "a box at the first person's start")
    win_a, shot, column_a = desktop_menu(s, proc, toolbar, "first-person-desktop")
    cells_a = item_icons(column_a)
    expect(len(cells_a) == 4 and all(colours(c) >= 3 for c in cells_a),
           "the first person's desktop: %r" % [colours(c) for c in cells_a])
    close_menu(s, proc, toolbar)
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first person's run")
    table = s.find(s.prog, TABLE)
    expect(table is not None, "no icon table in the program folder: %r" % os.listdir(s.prog))
    with open(table, "rb") as f:
        numbers = f.read()
    expect(b"\nicon:user-home\n" in numbers and b"\nicon:drive-harddisk\n" in numbers,
           "the table holds %r" % numbers)
    expect(b"utilities-terminal" not in numbers, "the table holds %r" % numbers)
    stored = {name: open(os.path.join(s.prog, name), "rb").read()
              for name in ("sfdata.dat", os.path.join("Menus", "BMENU002.mfd"))}
    expect(b"a-notes.txt" in stored["sfdata.dat"], "the stored listing: %r" % stored["sfdata.dat"])

    # The second person: another home and desktop (a document, and a
    # desktop entry whose icon the folder's table does not hold), the
    # folder read-only.
    home_b = os.path.join(s.root, "home-b")
    env_b = user_env(s, home_b)
    os.makedirs(os.path.join(env_b["XDG_DATA_HOME"], "Trash", "files"))
    make_files(os.path.join(home_b, "Desktop"), ["b-plan.txt"])
    log = os.path.join(s.root, "started-b.log")
    tool = arguments_recorder(s, "kvrun-b", log)
    with open(os.path.join(home_b, "Desktop", "kvrun-b.desktop"), "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Kvrun B\nExec="%s" started\nIcon=utilities-terminal\n' % tool)
    proc = start_read_only_as(s, env_b)
    answered_boxes(s, proc, lambda: s.minimize_window(proc) and s.toolbar(proc), "the second person's start")
    toolbar = s.toolbar(proc)
    win_b, _, column_b = desktop_menu(s, proc, toolbar, "second-person-desktop")
    # b-plan.txt, File System, Home, Kvrun B, Trash.
    cells_b = item_icons(column_b)
    expect(len(cells_b) == 5 and win_b["h"] > win_a["h"],
           "the second person's desktop shows %d items (the first's %d)" % (len(cells_b), len(cells_a)))
    wrong = [n for n, m in ((0, 0), (1, 1), (2, 2), (3, 4)) if cells_a[n] != cells_b[m]]
    expect(not wrong, "the second person's icons differ from the first's in items %r" % wrong)
    expect(colours(cells_b[3]) >= 3, "the desktop entry's icon: %d colours" % colours(cells_b[3]))
    close_menu(s, proc, toolbar)

    # Their desktop entry starts, chosen twice in a row.
    for n in (1, 2):
        open_menu_for_keys(s, proc, toolbar, 3)
        s.run(["xdotool", "key", "k"], check=True)
        s.run(["xdotool", "key", "Return"], check=True)
        poll("the desktop entry to start (%d)" % n, lambda: len(log_lines(log)) >= 2 * n)
        poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)
    expect(log_lines(log) == ["kvrun-b", "[started]"] * 2, "started: %r" % log_lines(log))

    with open(table, "rb") as f:
        expect(f.read() == numbers, "the read-only folder's table changed")
    for name, before in stored.items():
        with open(os.path.join(s.prog, name), "rb") as f:
            expect(f.read() == before, "the read-only folder's %s changed" % name)
    own = os.path.join(env_b["XDG_CONFIG_HOME"], "korvane", "system-image-list")
    expect(not os.path.exists(own), "the second person got an icon table of their own")

    # They changed neither options nor the toolbar's place: the exit writes
    # nothing and so has no failed save to tell; a box would hold it.
    s.send_delete_window(s.minimize_window(proc)["id"])
    poll("the second person's run to end or show a box", lambda: proc.poll() is not None or s.message_box(proc))
    expect(proc.poll() is not None, "a box at the second person's exit")
    expect_ended(proc, "the second person's run")


CHECKS = {
    "icon_numbers_two_users": check_icon_numbers_two_users,
}
