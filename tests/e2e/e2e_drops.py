# checks: drop_files_on_menu_button drop_file_on_single_button drop_web_link_titled popup_delete_item popup_delete_read_only_menus
"""Drops from another program and the item pop-up menu on the real program:
files dragged from a small drag-source program (a real XDND drag driven by
xdotool) onto a menu button land at the end of its menu file, folders
first; the pop-up's Delete Item removes the item under the pointer, and
where the menu files cannot be written it says which file and why."""

import os
import subprocess
import sys
import time

from korvane_e2e import CheckFailed, expect, first_start_then_no_menus, poll, spawn, started
from e2e_menus import (FRAME, STRIP_Y, button_x, hover, item_y, make_files, open_menu, popup_menu,
                       restart_with, screenshot, write_menu)


def drag_source_path(where=("customize", "kv_drag_source")):
    """A drag source the build puts beside the program folder."""
    argv = sys.argv
    program_dir = argv[argv.index("--program-dir") + 1] if "--program-dir" in argv else "build/release/Korvane"
    path = os.path.join(os.path.dirname(os.path.abspath(program_dir)), "tests", *where)
    if not os.path.exists(path):
        raise CheckFailed("no drag source at %s" % path)
    return path


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    return [data[i:i + 570] for i in range(0, len(data), 570)]


def titles(path):
    return [r[:50].decode("utf-8").strip() for r in records(path)]


def drag_to(s, title, target):
    """Presses on the drag source window titled `title` and drags to
    `target` (screen pixels), where the button is released."""
    win = poll("the drag source", lambda: next((w for w in s.windows() if w["title"] == title
                                                and w["w"] == 120), None))
    start = (win["x"] + 60, win["y"] + 40)
    s.run(["xdotool", "mousemove", str(start[0]), str(start[1])], check=True)
    s.run(["xdotool", "mousedown", "1"], check=True)
    # A hand's drag: small steps at a hand's pace, then a few moves over the
    # target so that XDND's position and status messages go round.
    steps = 20
    for i in range(1, steps + 1):
        x = start[0] + (target[0] - start[0]) * i // steps
        y = start[1] + (target[1] - start[1]) * i // steps
        s.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        time.sleep(0.03)
    for dx in (1, 0, 1, 0):
        s.run(["xdotool", "mousemove", str(target[0] + dx), str(target[1])], check=True)
        time.sleep(0.1)
    screenshot(s, "drop-hover")
    s.run(["xdotool", "mouseup", "1"], check=True)


def accept_link(s, proc, menu_file, address, title):
    """Takes the Web Link dialog as proposed (Return) and expects the link
    as the menu file's second item with that title."""
    dialog = poll("the Web Link dialog", lambda: next(iter(s.korvane_windows(proc, "Create Web Link")), None))
    screenshot(s, "web-link-dialog")
    s.run(["xdotool", "windowactivate", "--sync", dialog["id"]])
    s.send_keys(dialog["id"], "Return")
    poll("the link in the menu file", lambda: len(records(menu_file)) == 3)
    link = records(menu_file)[2]
    expect(link[:50].decode().strip() == title, "the link's title: %r" % link[:50])
    expect(link[310:].decode().strip() == address, "the link's address: %r" % link[310:])
    expect(proc.poll() is None, "the program ended")


def check_drop_files_on_menu_button(s):
    items = [("Alpha", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    before = open(menu_file, "rb").read()
    dropped = os.path.join(s.home, "dropped")
    files = make_files(dropped, ["b.txt", "a.txt"])
    folder = os.path.join(dropped, "zfolder")
    os.makedirs(folder)
    source = subprocess.Popen([drag_source_path()] + files + [folder], env=s.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(source)
    drag_to(s, "kv drag source", (button_x(toolbar, 2), STRIP_Y))
    poll("the dropped items in the menu file", lambda: len(records(menu_file)) == 5)
    expect(open(menu_file, "rb").read()[:len(before)] == before, "the items before the drop changed")
    commands = [r[310:].decode("utf-8").strip() for r in records(menu_file)[2:]]
    expect(commands == [folder, files[1], files[0]], "dropped items: %r" % commands)
    expect(proc.poll() is None, "the program ended")


def check_drop_file_on_single_button(s):
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    dropped = make_files(os.path.join(s.home, "dropped"), ["notes.txt"])[0]
    source = subprocess.Popen([drag_source_path(), dropped], env=s.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(source)
    drag_to(s, "kv drag source", e2e_singles.single_button_middle(toolbar, 2))

    def buttons():
        folder = s.path("Menus")
        names = sorted(n for n in os.listdir(folder) if n.upper().endswith(".BTN"))
        return [records(os.path.join(folder, n))[0][310:].decode("utf-8").strip() for n in names]

    poll("the dropped file as single button 2", lambda: len(buttons()) == 3)
    commands = buttons()
    expect(commands[1] == dropped and commands[0].endswith("/run") and commands[2].endswith("/marker"),
           "the single buttons: %r" % commands)
    screenshot(s, "single-dropped")
    expect(proc.poll() is None, "the program ended")


def popup_delete_second_item(s, proc, toolbar):
    """Delete Item from the program's pop-up on the second item of button 2's
    menu, answered Yes."""
    win = open_menu(s, proc, toolbar, 2)
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
    hover(s, win, win["x"] + 40, item_y(win, 2, pitch))
    # Ctrl with the right button: the program's pop-up rather than the
    # desktop's menu for the item's file (option 19 off).
    s.run(["xdotool", "keydown", "ctrl", "click", "3", "keyup", "ctrl"], check=True)
    poll("the pop-up menu", lambda: popup_menu(s, proc, win))
    screenshot(s, "item-popup")
    # Cut Item, Copy Item, (Paste Item: the clipboard is empty, skipped), Delete Item.
    for key in ("Down", "Down", "Down", "Return"):
        s.run(["xdotool", "key", key], check=True)
    box = poll("the delete question", lambda: s.message_box(proc))
    screenshot(s, "delete-question")
    s.answer(proc, "alt+y")
    return box


def check_popup_delete_item(s):
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    box = popup_delete_second_item(s, proc, toolbar)
    poll("the item gone from the menu file", lambda: titles(menu_file) == ["Tools", "Alpha", "Charlie"])
    expect(box is not None and proc.poll() is None, "the program ended")


def check_popup_delete_read_only_menus(s):
    """Menus/ on a read-only mount (a private mount namespace: the checks
    run as root, whom permission bits do not stop): Delete Item shows one
    box, which names the menu file and the system's reason (see the
    screenshot), and the menu file stays as it was."""
    probe = subprocess.run(["unshare", "-m", "true"], stdin=subprocess.DEVNULL, capture_output=True)
    if probe.returncode != 0:
        raise CheckFailed("cannot make a private mount namespace here: " + probe.stderr.decode())
    folder = first_start_then_no_menus(s)
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    menu_file = os.path.join(folder, "BMENU001.MNU")
    write_menu(menu_file, "Tools", "", items)
    before = open(menu_file, "rb").read()
    log = open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w")
    proc = spawn(["unshare", "-m", "sh", "-c",
                  'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$2/korvane"',
                  "sh", folder, s.prog], env=s.env, cwd=s.root, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    s.korvane.append(proc)
    toolbar = started(s, proc)
    expect(s.message_box(proc) is None, "a box at the start")
    popup_delete_second_item(s, proc, toolbar)
    poll("the box of the failed delete", lambda: s.message_box(proc))
    screenshot(s, "read-only-delete-box")
    s.answer(proc, "Return")
    expect(open(menu_file, "rb").read() == before, "the menu file changed")
    expect(titles(menu_file) == ["Tools", "Alpha", "Bravo", "Charlie"], "the menu file: %r" % titles(menu_file))
    expect(s.message_box(proc) is None and proc.poll() is None, "another box, or the program ended")


def check_drop_web_link_titled(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", [("Alpha", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    address = "https://example.org/page"
    # A browser's window: its caption is the page title, a hyphen and its name.
    source = subprocess.Popen([drag_source_path(("e2e", "kv_link_source")), "Page - Browser",
                               "text/x-moz-url", address + "\nOther title"],
                              env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(source)
    drag_to(s, "Page - Browser", (button_x(toolbar, 2), STRIP_Y))
    accept_link(s, proc, menu_file, address, "Page")


CHECKS = {
    "drop_file_on_single_button": check_drop_file_on_single_button,
    "drop_web_link_titled": check_drop_web_link_titled,
    "drop_files_on_menu_button": check_drop_files_on_menu_button,
    "popup_delete_item": check_popup_delete_item,
    "popup_delete_read_only_menus": check_popup_delete_read_only_menus,
}
