# checks: drop_files_on_menu_button drop_file_on_single_button drop_web_link_titled drop_web_link_on_single_strip_titled popup_delete_item popup_delete_read_only_menus drop_after_a_drag_released_unused
"""Drops from another program and the item pop-up menu on the real program:
files dragged from a small drag-source program (a real XDND drag driven by
xdotool) onto a menu button land at the end of its menu file, folders
first; the pop-up's Delete Item removes the item under the pointer, and
where the menu files cannot be written it says which file and why."""

import os
import subprocess
import sys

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


def report_lines(path, kind):
    """The lines of a drag source's report that start with `kind`, without it."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.split(" ", 1)[1] for line in f.read().splitlines() if line.startswith(kind + " ")]


class Source:
    """A drag source started with `args` after its report option: the files'
    (tests/customize's kv_drag_source, window "kv drag source") or, with
    `program` ("e2e", "kv_link_source") and `before` (its --owned), one of
    MIME data in a window titled `title`. Its report tells every answer of
    the drop target (XdndStatus, and XdndFinished to the drop), every drag
    message it sent and the drag's end, so each step waits for the exact
    answer, and a check can tell what the source sent."""

    def __init__(self, s, args, title="kv drag source", program=("customize", "kv_drag_source"), before=()):
        self.s = s
        self.report = os.path.join(s.root, "drag-report-%d.txt" % len(s.procs))
        self.proc = subprocess.Popen([drag_source_path(program), *before, "--report", self.report, *args],
                                     env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.procs.append(self.proc)
        # Its own window (by _NET_WM_PID): an earlier source's window of the
        # same title may still stand at the same place. Pressed where the
        # window manager has put it: a place read before that is the
        # window's first one, and the press would go to the desktop.
        self.win = s.settled("the drag source", lambda: next(
            (w for w in s.xdisplay.tree() if w["title"] == title and w["w"] == 120 and w["viewable"]
             and s.xdisplay.pid(int(w["id"], 16)) == self.proc.pid), None))

    def move(self, point):
        self.s.run(["xdotool", "mousemove", str(point[0]), str(point[1])], check=True)

    def press(self, button):
        start = (self.win["x"] + 60, self.win["y"] + 40)
        self.s.move_pointer(*start)
        self.s.run(["xdotool", "mousedown", str(button)], check=True)
        return start

    def glide(self, start, target, steps=12):
        """The pointer carried from start to target in steps, as a hand does."""
        for i in range(1, steps + 1):
            self.move((start[0] + (target[0] - start[0]) * i // steps,
                       start[1] + (target[1] - start[1]) * i // steps))

    def statuses(self):
        return report_lines(self.report, "status")

    def sent(self):
        """The drag messages the source sent, in order: "position 790,40 to
        0x400007", "enter to ...", "leave to ...", "drop to ..."."""
        return report_lines(self.report, "sent")

    def reads(self):
        """The formats of the drag's data read from the source, one per read."""
        return report_lines(self.report, "read")

    def answer_at(self, point, also=lambda: True):
        """Moves the pointer a pixel to and fro on `point` (XDND sends a
        position per move) until the target has answered two positions
        since the pointer arrived (the first may answer one sent on the way)
        and `also()` holds; returns the last answer."""
        seen, sent = len(self.statuses()), len(self.sent())
        step = [0]

        def answered():
            step[0] += 1
            self.move((point[0] + step[0] % 2, point[1]))
            statuses = self.statuses()
            return len(statuses) >= seen + 2 and also() and statuses[-1]

        try:
            return poll("the drop target's answer at %r" % (point,), answered)
        except CheckFailed as e:
            raise CheckFailed("%s (the target's answers: %r; the messages sent: %r)"
                              % (e, self.statuses()[seen:], self.sent()[sent:][-6:])) from None

    def wiggle_until(self, what, point, done):
        """Moves the pointer a pixel to and fro on `point` until `done()`
        answers something true; returns that."""
        step = [0]

        def moved():
            step[0] += 1
            self.move((point[0] + step[0] % 2, point[1]))
            return done()

        return poll(what, moved)

    def release(self, button):
        """Lets the button go; the drag's end as the source tells it."""
        self.s.run(["xdotool", "mouseup", str(button)], check=True)
        return poll("the drag to end", lambda: report_lines(self.report, "result"))[-1]

    def end(self):
        """Ends the source and waits for its window to go: the next source's
        window comes at the same place, and must be the one on top."""
        self.proc.terminate()
        self.proc.wait()
        poll("the drag source's window to go",
             lambda: not any(w["id"] == self.win["id"] and w["viewable"] for w in self.s.xdisplay.tree()))

    def never_told_moved(self):
        told = self.statuses() + report_lines(self.report, "result")
        expect(not any(line.endswith("move") for line in told), "the source was told of a move: %r" % told)


def drop_on(s, source, target, answer="1 copy", screenshot_name="drop-hover"):
    """A left-button drag from `source` onto `target` (screen pixels) that
    the target answers with `answer`, released there and ended as that
    action."""
    start = source.press(1)
    source.glide(start, target)
    got = source.answer_at(target)
    screenshot(s, screenshot_name)
    expect(got == answer, "the target's answer at %r: %r" % (target, source.statuses()))
    ended = source.release(1)
    expect(ended == answer.split(" ", 1)[1], "the drag ended in %r" % ended)


def accept_link(s, proc, menu_file, address, title):
    """Takes the Web Link dialog as proposed (Return) and expects the link
    as the menu file's second item with that title."""
    dialog = poll("the Web Link dialog", lambda: next(iter(s.korvane_windows(proc, "Create Web Link")), None))
    screenshot(s, "web-link-dialog")
    s.activate(dialog["id"])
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
    drop_on(s, Source(s, files + [folder]), (button_x(toolbar, 2), STRIP_Y))
    poll("the dropped items in the menu file", lambda: len(records(menu_file)) == 5)
    expect(open(menu_file, "rb").read()[:len(before)] == before, "the items before the drop changed")
    commands = [r[310:].decode("utf-8").strip() for r in records(menu_file)[2:]]
    expect(commands == [folder, files[1], files[0]], "dropped items: %r" % commands)
    expect(proc.poll() is None, "the program ended")


def check_drop_after_a_drag_released_unused(s):
    """A drag of one file hovers menu button 2 (its data is read there),
    goes on to the toolbar's bottom border, where nothing takes it, and is
    released there: no drop. The next drag, of another file, comes to the
    program in the same data object; dropped on menu button 2, it adds its
    own file, read afresh, not the first drag's."""
    items = [("Alpha", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    first, second = make_files(os.path.join(s.home, "dropped"), ["first.txt", "second.txt"])
    source = Source(s, [first])
    start = source.press(1)
    over = (button_x(toolbar, 2), STRIP_Y)
    source.glide(start, over)
    expect(source.answer_at(over) == "1 copy", "over button 2: %r" % source.statuses())
    border = (over[0], toolbar["y"] + toolbar["h"] - 1)
    source.move(border)
    expect(source.answer_at(border) == "0 none", "on the border: %r" % source.statuses())
    expect(source.release(1) == "none", "the first drag ended in %r" % report_lines(source.report, "result"))
    expect(len(records(menu_file)) == 2, "the first drag added an item")
    source.end()
    drop_on(s, Source(s, [second]), over)
    poll("the dropped item in the menu file", lambda: len(records(menu_file)) == 3)
    added = records(menu_file)[2][310:].decode("utf-8").strip()
    expect(added == second, "the second drag added %r" % added)
    expect(proc.poll() is None, "the program ended")


def check_drop_file_on_single_button(s):
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    dropped = make_files(os.path.join(s.home, "dropped"), ["notes.txt"])[0]
    drop_on(s, Source(s, [dropped]), e2e_singles.single_button_middle(toolbar, 2))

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
    source = Source(s, ["Page - Browser", "text/x-moz-url", address + "\nOther title"], "Page - Browser",
                    ("e2e", "kv_link_source"))
    drop_on(s, source, (button_x(toolbar, 2), STRIP_Y))
    accept_link(s, proc, menu_file, address, "Page")


def check_drop_web_link_on_single_strip_titled(s):
    """Web links dragged from a window captioned "LinkSrc" (no hyphen: the
    whole caption is the title) onto the single-button strip, each taken
    through the Web Link dialog as proposed: twice in front of button 1,
    then twice after the last button (dropped in the strip's left margin).
    Each new button is titled "LinkSrc", as a link dropped on a menu button
    is."""
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    folder = s.path("Menus")

    def buttons():
        names = sorted(n for n in os.listdir(folder) if n.upper().endswith(".BTN"))
        return [(r[:50].decode("utf-8").strip(), r[310:].decode("utf-8").strip())
                for r in (records(os.path.join(folder, n))[0] for n in names)]

    before = buttons()
    expect(len(before) == 2, "the single buttons at the start: %r" % before)
    routes = [("front", 1), ("front", 2), ("last", 3), ("last", 4)]
    for where, n in routes:
        toolbar = s.toolbar(proc)
        # The strip starts 8 px right of the two menu buttons; 1 px into its
        # margin no button is under the pointer.
        target = (e2e_singles.single_button_middle(toolbar, 1) if where == "front"
                  else (toolbar["x"] + 48 + 8 + 1, 6))
        address = "https://example.org/%d" % n
        source = Source(s, ["LinkSrc", "text/plain", address], "LinkSrc", ("e2e", "kv_link_source"))
        drop_on(s, source, target, screenshot_name="strip-link-hover-%d" % n)
        dialog = poll("the Web Link dialog",
                      lambda: next(iter(s.korvane_windows(proc, "Create Web Link")), None))
        s.activate(dialog["id"])
        s.send_keys(dialog["id"], "Return")
        count = len(before) + n
        poll("the link as a single button", lambda: len(buttons()) == count)
        # The strip is built again after the file is written, and the next
        # round aims at the toolbar as shown: one button wider, its right
        # edge kept for a button put in front (the rebuild keeps the edge's
        # distance from the screen's), its left edge for one added last.
        kept = ((lambda t: t["x"] + t["w"] == toolbar["x"] + toolbar["w"]) if where == "front"
                else (lambda t: t["x"] == toolbar["x"]))
        poll("the toolbar with button %d shown" % count,
             lambda: (lambda t: t and t["w"] == toolbar["w"] + 18 and kept(t))(s.toolbar(proc)))
        source.end()
    links = [("LinkSrc", "https://example.org/%d" % n) for n in (2, 1)]
    expected = links + before + [("LinkSrc", "https://example.org/3"), ("LinkSrc", "https://example.org/4")]
    expect(buttons() == expected, "the single buttons: %r" % buttons())
    screenshot(s, "strip-links")
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "drop_file_on_single_button": check_drop_file_on_single_button,
    "drop_web_link_titled": check_drop_web_link_titled,
    "drop_web_link_on_single_strip_titled": check_drop_web_link_on_single_strip_titled,
    "drop_files_on_menu_button": check_drop_files_on_menu_button,
    "drop_after_a_drag_released_unused": check_drop_after_a_drag_released_unused,
    "popup_delete_item": check_popup_delete_item,
    "popup_delete_read_only_menus": check_popup_delete_read_only_menus,
}
