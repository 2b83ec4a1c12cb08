# checks: customize customize_editing customize_unreadable_entry customize_keys_after_menu_bar customize_keys_after_update customize_drop_within_the_guard customize_drop_web_link_titled customize_drop_too_long_path
"""The Customize window in the real program, opened from the main menu.

customize: a file added through the picker and renamed, Update Toolbar
writing the menu file and the toolbar's menu showing the new entry, the save
question when a changed tree is closed, and Cancel to it at the program's
exit keeping the program running.

customize_editing: F2 renames an item, Delete and Ctrl+Z bring it back,
Ctrl+S inserts a separator, a file dropped from a real XDND drag source
fills a new item, Options removes and sets the start-up entry, and Update
Toolbar writes every change.

customize_unreadable_entry: a named pipe among the menu files shows as an
entry that cannot be read; Delete and Ctrl+Z bring back the same entry,
which Update Toolbar leaves as it is; Delete and Update Toolbar move the
pipe into the backup folder with the rest of the old set.

customize_drop_within_the_guard: a file dragged from another program onto
the tree right after an expand, and right after a collapse, within the
one-second guard they start, is taken; twice each.

customize_drop_web_link_titled: a web address dragged from a window
captioned "Example Page - LinkSrc" onto the tree's selected item makes it a
web link titled "Example Page", as a link dropped on a menu is titled; a
second one, from "Second Page - LinkSrc", with the program stopped while the
drag comes in, is titled "Second Page".

customize_drop_too_long_path: a file whose path is longer than a menu
record holds, dragged onto the tree's selected item, is answered as refused
and a box names it; the item keeps what it had, and Update Toolbar writes
it as it was. Twice, the second time with the program stopped while the
drag comes in.

customize_keys_after_update: Update Toolbar leaves the focus on the
Customize window (the rebuilt toolbar took it at the end of its build): Down
typed next moves the tree's selection, after Update Toolbar twice in a
row."""

import os
import signal
import stat

from korvane_e2e import FocusWatch, expect, expect_ended, first_start, poll
from e2e_menus import menu_window, restart_with

TITLE = "Korvane . Customize"
RECORD = 570


def records(path):
    """The (title, icon, command) of each 570-byte record of a menu file."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for i in range(0, len(data) - RECORD + 1, RECORD):
        rec = data[i:i + RECORD]
        out.append(tuple(part.decode("utf-8", "replace").strip()
                         for part in (rec[:50], rec[50:310], rec[310:570])))
    return out


def customize_window(s, proc):
    for w in s.korvane_windows(proc, TITLE):
        if w["viewable"]:
            return w
    return None


def popup_window(s, proc, toolbar):
    """A shown pop-up of the program other than the toolbar (a menu of the
    Customize window's menu bar)."""
    for w in s.korvane_windows(proc):
        if w["viewable"] and w["override"] and w["id"] != toolbar["id"] and w["h"] > 20 \
                and not s.is_tip(w["id"]):
            return w
    return None


def file_dialog(s, proc, title):
    for w in s.korvane_windows(proc, title):
        if w["viewable"]:
            return w
    return None


def pick_file(s, proc, title, path):
    """Types a path into the open-file picker and takes it."""
    dialog = poll("the file picker", lambda: file_dialog(s, proc, title))
    s.activate(dialog["id"])
    s.run(["xdotool", "type", "--delay", "20", path], check=True)
    s.run(["xdotool", "key", "Return"], check=True)
    poll("the picker to close", lambda: not file_dialog(s, proc, title))


def key(s, wid, keys):
    s.activate(wid)
    s.send_keys(wid, keys, delay=40)


def type_text(s, wid, text):
    s.run(["xdotool", "type", "--window", wid, "--delay", "20", text], check=True)


def click(s, x, y):
    s.move_pointer(x, y)
    s.run(["xdotool", "click", "1"], check=True)


def open_menu_of_button(s, proc, toolbar, x):
    """Presses a toolbar button and waits for its menu window."""
    click(s, x, toolbar["y"] + toolbar["h"] // 2)
    return poll("the menu window", lambda: menu_window(s, proc, toolbar))


def open_customize(s, proc, toolbar):
    """Main menu -> Customize...: the first toolbar button opens the main
    menu; its first entry, chosen from the keyboard, is Customize."""
    menu = open_menu_of_button(s, proc, toolbar, toolbar["x"] + 11)
    s.hold_focus(menu["id"])
    s.run(["xdotool", "key", "Down", "Return"], check=True)
    return poll("the Customize window", lambda: customize_window(s, proc))


def customize_over_tools(s):
    """The program started with one menu, Tools (Alpha and Bravo), and its
    Customize window open with the tree clicked: the program, its toolbar
    and the window."""
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", [("Alpha", "", "/bin/true"),
                                                                      ("Bravo", "", "/bin/true")])})
    win = open_customize(s, proc, toolbar)
    click(s, win["x"] + 40, win["y"] + 60)
    return proc, toolbar, win


def update_toolbar(s, win):
    """Types Alt+U (Update Toolbar) at the Customize window, which must hold
    the focus, and returns once the command has ended: the rebuild of the
    toolbar ends by giving the toolbar the focus, and the window takes it
    back after it. Keys typed before that would reach the toolbar."""
    s.hold_focus(win["id"])
    watch = FocusWatch(s, win["id"])
    try:
        s.send_keys(win["id"], "alt+u")
        poll("Update Toolbar to give the focus back", watch.came_back)
    finally:
        watch.close()
    s.hold_focus(win["id"])


def open_options(s, proc, win, toolbar):
    """Opens the Options menu from the keyboard; its first entry is active."""
    key(s, win["id"], "alt+o")
    poll("the Options menu", lambda: popup_window(s, proc, toolbar))


def ok_box(s, proc):
    """Answers an information box with its OK button, which has the focus."""
    box = poll("a message box", lambda: s.message_box(proc))
    key(s, box["id"], "space")
    poll("the message box to close", lambda: not s.info(box["id"])["viewable"])


def cancel_box(s, proc):
    """Answers the save question (Yes, No, Cancel; Yes has the focus) with
    Cancel from the keyboard."""
    box = poll("a message box", lambda: s.message_box(proc))
    key(s, box["id"], "Tab Tab space")
    poll("the message box to close", lambda: not s.info(box["id"])["viewable"])


def check_customize(s):
    proc, toolbar = first_start(s)
    document = os.path.join(s.root, "Meeting notes.txt")
    with open(document, "w") as f:
        f.write("notes\n")

    win = open_customize(s, proc, toolbar)
    shot = s.screenshot("opened")
    print("screenshot:", shot)

    # The first menu button's first item: Home, Down to the first button,
    # Right to open it, Down to its first item.
    menus = s.path("Menus")
    first = s.find(menus, "BMENU001.MNU")
    expect(first is not None, "no menu button to work on")
    before = records(first)
    expect(len(before) >= 2, "the first menu has no items")
    tree_x, tree_y = win["x"] + 40, win["y"] + 60
    click(s, tree_x, tree_y)
    key(s, win["id"], "Home Down Right Down")

    # Add a file through the picker (alt+l is "Fi&le...").
    key(s, win["id"], "alt+l")
    pick_file(s, proc, "Select one or more files.", document)

    # Rename it in the Title box, which has the focus after the picker.
    key(s, win["id"], "ctrl+a")
    type_text(s, win["id"], "Renamed notes")
    key(s, win["id"], "Return")
    s.screenshot("renamed")

    # Update Toolbar; the toolbar is clicked below only once the rebuild has
    # ended (a click during it reaches the picture that stands in for the
    # strips meanwhile).
    update_toolbar(s, win)
    written = poll("the menu file to hold the new record",
                   lambda: [r for r in records(s.find(menus, "BMENU001.MNU"))
                            if r[0] == "Renamed notes"] or None)
    expect(written[0][2] == document, "the new record's command is %r" % (written[0][2],))
    expect(written[0][1] == document, "the new record's icon is %r" % (written[0][1],))
    saved = records(s.find(menus, "BMENU001.MNU"))
    expect(len(saved) == len(before), "the menu changed length")

    # The toolbar's menu shows it: the first menu button is the second one.
    toolbar = poll("the rebuilt toolbar", lambda: s.toolbar(proc))
    menu = open_menu_of_button(s, proc, toolbar, toolbar["x"] + 11 + 22)
    print("screenshot:", s.screenshot("toolbar-menu"))
    s.run(["xdotool", "key", "Escape"])

    # A change, then the close box: the save question; Cancel keeps it.
    win = poll("the Customize window", lambda: customize_window(s, proc))
    click(s, tree_x, tree_y)
    key(s, win["id"], "Home Down Down")
    key(s, win["id"], "alt+l")
    pick_file(s, proc, "Select one or more files.", document)
    s.send_delete_window(win["id"])
    poll("the save question", lambda: s.message_box(proc))
    print("screenshot:", s.screenshot("question"))
    cancel_box(s, proc)
    expect(customize_window(s, proc) is not None, "Cancel closed the Customize window")

    # The program's exit with Customize open: Cancel keeps the program running.
    hidden = poll("the hidden window titled Korvane", lambda: s.minimize_window(proc))
    s.send_delete_window(hidden["id"])
    cancel_box(s, proc)
    # The program goes on: its windows answer after the cancelled exit.
    open_options(s, proc, customize_window(s, proc) or win, toolbar)
    s.run(["xdotool", "key", "Escape"], check=True)
    expect(proc.poll() is None, "the program ended although the save question was cancelled")
    expect(customize_window(s, proc) is not None, "the Customize window closed")
    expect(s.toolbar(proc) is not None, "the toolbar went away")

    # Exit again, answering No: the program ends and the file is as saved.
    s.send_delete_window(hidden["id"])
    s.answer(proc, "alt+n")
    expect_ended(proc, "the program")
    expect(records(s.find(menus, "BMENU001.MNU")) == saved, "the unsaved change reached the file")


def check_customize_editing(s):
    proc, toolbar = first_start(s)
    autostart = os.path.join(s.home, ".config", "autostart", "Korvane.desktop")
    poll("the start-up entry of the first start", lambda: os.path.exists(autostart))
    document = os.path.join(s.root, "Dropped report.txt")
    with open(document, "w") as f:
        f.write("report\n")
    win = open_customize(s, proc, toolbar)
    menus = s.path("Menus")
    first = s.find(menus, "BMENU001.MNU")
    before = records(first)
    tree_x, tree_y = win["x"] + 40, win["y"] + 60
    click(s, tree_x, tree_y)
    # The first menu button's first item; F2 renames it in place.
    key(s, win["id"], "Home Down Right Down F2")
    key(s, win["id"], "ctrl+a")
    type_text(s, win["id"], "Edited item")
    key(s, win["id"], "Return")
    # Delete it and take the delete back.
    key(s, win["id"], "Delete ctrl+z")
    # A separator before it.
    key(s, win["id"], "ctrl+s")
    # A new item at the end of the menu; a file is dropped on it from a
    # real drag source below.
    key(s, win["id"], "ctrl+m")
    # Options: remove the start-up entry, then set it again.
    open_options(s, proc, win, toolbar)
    s.run(["xdotool", "key", "--delay", "60"] + ["Down"] * 10 + ["Return"], check=True)
    ok_box(s, proc)
    expect(not os.path.exists(autostart), "Remove Korvane from Autostart Folder left the entry")
    open_options(s, proc, win, toolbar)
    s.run(["xdotool", "key", "--delay", "60"] + ["Down"] * 9 + ["Return"], check=True)
    ok_box(s, proc)
    poll("the start-up entry", lambda: os.path.exists(autostart))

    from e2e_drops import Source
    source = Source(s, [document])
    start = source.press(1)
    # Carried at a hand's pace onto the tree, and let go once the tree has
    # answered there (a source drops only where its target said it may).
    target = (tree_x + 60, tree_y + 40)
    source.glide(start, target, steps=10)
    answer = source.answer_at(target)
    expect(answer == "1 copy", "the tree's answer to the file: %r" % source.statuses())
    expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
    print("screenshot:", s.screenshot("edited"))

    # Update Toolbar writes every change.
    s.activate(win["id"])
    update_toolbar(s, win)
    def saved():
        recs = records(s.find(menus, "BMENU001.MNU"))
        titles = [r[0] for r in recs]
        return recs if "Edited item" in titles and "Dropped report" in titles else None
    recs = poll("the changes in the menu file", saved)
    titles = [r[0] for r in recs]
    at = titles.index("Edited item")
    expect(recs[at - 1][1] == "MenuLineSeparator", "no separator before the renamed item: %r" % (titles,))
    expect(len(recs) == len(before) + 2, "the menu has %d records, %d before" % (len(recs), len(before)))
    dropped = recs[titles.index("Dropped report")]
    expect(dropped[2] == document, "the dropped file's command is %r" % (dropped[2],))
    toolbar = poll("the rebuilt toolbar", lambda: s.toolbar(proc))
    open_menu_of_button(s, proc, toolbar, toolbar["x"] + 11 + 22)
    print("screenshot:", s.screenshot("editing-toolbar-menu"))


def check_customize_drop_within_the_guard(s):
    """Files dragged from another program onto the tree right after the
    selected menu button was opened, and right after it was closed, twice
    each. The program is stopped while the key that opens or closes the
    button and the drag's entry into the window wait for it, so the drag
    comes within the one-second guard the expand or the collapse starts:
    the tree answers it as a copy, the drop is answered as a copy and fills
    the menu button, and Update Toolbar writes it."""
    from e2e_drops import Source, report_lines
    proc, toolbar, win = customize_over_tools(s)
    menu_file = s.path("Menus", "BMENU001.MNU")
    # "Tools", closed: Right opens it, Left closes it again.
    key(s, win["id"], "Home Down")
    over_tree = (win["x"] + 100, win["y"] + 100)
    folder = os.path.join(s.home, "dropped")
    os.makedirs(folder, exist_ok=True)
    n = 0
    for round in range(2):
        for what, keyname in (("an expand", "Right"), ("a collapse", "Left")):
            n += 1
            dropped = os.path.join(folder, "dropped %d.txt" % n)
            with open(dropped, "w") as f:
                f.write("x\n")
            source = Source(s, [dropped])
            s.activate(win["id"])
            os.kill(proc.pid, signal.SIGSTOP)
            try:
                s.run(["xdotool", "key", keyname], check=True)
                start = source.press(1)
                source.glide(start, over_tree, steps=6)
            finally:
                os.kill(proc.pid, signal.SIGCONT)
            answer = source.answer_at(over_tree)
            print("screenshot:", s.screenshot("drop-after-%s-%d" % (keyname.lower(), round)))
            expect(answer == "1 copy", "the tree's answer right after %s: %r" % (what, source.statuses()))
            expect(source.release(1) == "copy", "the drag ended in %r" % report_lines(source.report, "result"))
            finished = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
            expect(finished == ["1 copy"], "the drop after %s was answered %r" % (what, finished))
            source.end()
            update_toolbar(s, win)
            poll("the file dropped after %s in the menu file" % what,
                 lambda: records(menu_file)[0] == ("dropped %d" % n, dropped, dropped))
    expect(proc.poll() is None, "the program ended")


def check_customize_keys_after_menu_bar(s):
    """A menu of the menu bar opened with Alt, held as a hand holds it, and
    closed with Escape, and the menu bar left with a second Escape: the
    keys typed next reach the tree, as in any desktop program."""
    proc, toolbar = first_start(s)
    menus = s.path("Menus")
    before = records(s.find(menus, "BMENU001.MNU"))
    expect(len(before) >= 2, "the first menu holds no item")
    win = open_customize(s, proc, toolbar)
    click(s, win["x"] + 40, win["y"] + 60)
    def open_and_close(letter):
        s.run(["xdotool", "keydown", "alt", "key", letter], check=True)
        poll("the menu of Alt+" + letter, lambda: popup_window(s, proc, toolbar))
        s.run(["xdotool", "keyup", "alt", "key", "Escape"], check=True)
        poll("the menu of Alt+%s to close" % letter, lambda: not popup_window(s, proc, toolbar))

    for letter in ("o", "f"):
        open_and_close(letter)
        s.run(["xdotool", "key", "Escape"], check=True)
    # A menu's letter typed while the menu bar still holds the keys after
    # the first menu closed: the bar must still give them back.
    open_and_close("o")
    open_and_close("f")
    s.run(["xdotool", "key", "Escape"], check=True)
    # Typed as on the keyboard, to the window that has it: the first menu
    # button's first item is deleted, then Update Toolbar writes the menu.
    s.run(["xdotool", "key", "--delay", "40", "Home", "Down", "Right", "Down", "Delete", "alt+u"], check=True)
    poll("the first item gone from the menu file",
         lambda: records(s.find(menus, "BMENU001.MNU")) == before[:1] + before[2:])
    print("screenshot:", s.screenshot("keys-after-menu-bar"))
    expect(proc.poll() is None, "the program ended")


def pipes(folder):
    """The named pipes in `folder`; a file the program renames meanwhile is
    passed over (the caller polls again)."""
    found = []
    for n in os.listdir(folder):
        try:
            if stat.S_ISFIFO(os.lstat(os.path.join(folder, n)).st_mode):
                found.append(n)
        except FileNotFoundError:
            pass
    return sorted(found)


def menu_files(folder):
    return sorted(n for n in os.listdir(folder) if n.upper().endswith(".MNU"))


def check_customize_unreadable_entry(s):
    proc, _ = first_start(s, "alt+n")
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first start")
    menus = s.path("Menus")
    os.mkfifo(os.path.join(menus, "BMENU099.MNU"))
    proc = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    # The toolbar numbers its menu files afresh: the pipe is the last one.
    names = menu_files(menus)
    expect(pipes(menus) == [names[-1]], "the pipe is not the last menu file: %r %r" % (names, pipes(menus)))
    pipe = names[-1]
    win = open_customize(s, proc, toolbar)
    click(s, win["x"] + 40, win["y"] + 60)
    # Menu Buttons, its first button, then down to the last one.
    last = "Home Right" + " Down" * (len(names) - 1)
    key(s, win["id"], last)
    print("screenshot:", s.screenshot("unreadable-entry"))
    key(s, win["id"], "Delete ctrl+z")
    update_toolbar(s, win)
    toolbar = poll("the rebuilt toolbar", lambda: s.toolbar(proc))
    # The old set is in the backup folder, but for the pipe, which stays.
    poll("the save to finish", lambda: os.path.isdir(os.path.join(menus, "Temp")) and
         menu_files(os.path.join(menus, "Temp")) == names[:-1])
    expect(menu_files(menus) == names and pipes(menus) == [pipe],
           "after Delete, Undo and Update Toolbar: %r, pipes %r" % (menu_files(menus), pipes(menus)))
    key(s, win["id"], last + " Delete")
    update_toolbar(s, win)
    poll("the pipe to go into the backup folder",
         lambda: pipes(os.path.join(menus, "Temp")) == [pipe] and pipe not in menu_files(menus))
    expect(menu_files(menus) == names[:-1], "after Delete and Update Toolbar: %r" % menu_files(menus))
    expect(proc.poll() is None and s.message_box(proc) is None, "the program ended or shows a box")


def check_customize_keys_after_update(s):
    """Down typed right after Update Toolbar, at the window that holds the
    focus (not activated again), moves the tree's selection: after two
    Update Toolbars and a Down each, Delete removes the third item."""
    items = [("Item %s" % letter, "", "/bin/true") for letter in "ABCDE"]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("One", "", items)})
    menus = s.path("Menus")
    before = records(s.find(menus, "BMENU001.MNU"))
    win = open_customize(s, proc, toolbar)
    click(s, win["x"] + 40, win["y"] + 60)
    # The first menu button's first item.
    key(s, win["id"], "Home Down Right Down")
    for turn in (1, 2):
        update_toolbar(s, win)
        expect(records(s.find(menus, "BMENU001.MNU")) == before, "Update Toolbar %d changed the menu" % turn)
        s.send_keys(win["id"], "Down")
    s.send_keys(win["id"], "Delete")
    update_toolbar(s, win)
    after = records(s.find(menus, "BMENU001.MNU"))
    expect([r[0] for r in after] == ["One", "Item A", "Item B", "Item D", "Item E"],
           "after Down twice and Delete: %r" % ([r[0] for r in after],))
    expect(proc.poll() is None and s.message_box(proc) is None, "the program ended or shows a box")


def drop_on_tree(s, proc, win, source, finished, held):
    """A left-button drag from `source` onto the tree, answered as a copy
    while it hovers, let go there; the drop is answered `finished`. With
    `held`, the program is stopped while the drag starts and comes in, so
    that it meets the drag's entry and first positions together."""
    from e2e_drops import report_lines
    over_tree = (win["x"] + 100, win["y"] + 100)
    if held:
        os.kill(proc.pid, signal.SIGSTOP)
    try:
        start = source.press(1)
        source.glide(start, over_tree, steps=8)
    finally:
        if held:
            os.kill(proc.pid, signal.SIGCONT)
    answer = source.answer_at(over_tree)
    expect(answer == "1 copy", "the tree's answer: %r" % source.statuses())
    source.release(1)
    got = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
    expect(got == [finished], "the drop was answered %r" % got)


def check_customize_drop_web_link_titled(s):
    from e2e_drops import Source
    proc, toolbar, win = customize_over_tools(s)
    menu_file = s.path("Menus", "BMENU001.MNU")
    # "Tools", opened, and its first item.
    key(s, win["id"], "Home Down Right Down")
    for n, page in ((1, "Example Page"), (2, "Second Page")):
        caption = "%s - LinkSrc" % page
        address = "https://example.org/page%d" % n
        # A browser's drag: the address with a title of its own, which the
        # window's caption goes before, and the address as text.
        source = Source(s, [caption, "text/x-moz-url", address + "\nOther title", "text/plain", address],
                        caption, ("e2e", "kv_link_source"))
        drop_on_tree(s, proc, win, source, "1 copy", held=n == 2)
        print("screenshot:", s.screenshot("tree-link-%d" % n))
        source.end()
        s.activate(win["id"])
        update_toolbar(s, win)
        item = poll("the link in the menu file", lambda: (lambda r: r[1] if r[1][2] == address else None)(
            records(menu_file)))
        expect(item == (page, "http", address), "the dropped link's record: %r" % (item,))
        expect(records(menu_file)[2] == ("Bravo", "", "/bin/true"), "the next item changed")
    expect(proc.poll() is None and s.message_box(proc) is None, "the program ended or shows a box")


def check_customize_drop_too_long_path(s):
    from e2e_drops import Source
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", [("Alpha", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    before = records(menu_file)
    deep = os.path.join(s.home, "deep", "d" * 130, "e" * 130)
    os.makedirs(deep, exist_ok=True)
    win = open_customize(s, proc, toolbar)
    click(s, win["x"] + 40, win["y"] + 60)
    key(s, win["id"], "Home Down Right Down")
    for n in (1, 2):
        dropped = os.path.join(deep, "too long %d.txt" % n)
        with open(dropped, "w") as f:
            f.write("x\n")
        expect(len(dropped.encode()) > 260, "the path fits a record: %d bytes" % len(dropped.encode()))
        source = Source(s, [dropped])
        drop_on_tree(s, proc, win, source, "0 none", held=n == 2)
        poll("the box naming the path", lambda: s.message_box(proc))
        print("screenshot:", s.screenshot("too-long-box-%d" % n))
        s.answer(proc, "Return")
        source.end()
        s.activate(win["id"])
        update_toolbar(s, win)
        expect(records(menu_file) == before, "after drop %d the menu file holds %r" % (n, records(menu_file)))
    expect(proc.poll() is None and s.message_box(proc) is None, "the program ended or shows a box")


CHECKS = {"customize": check_customize, "customize_editing": check_customize_editing,
          "customize_keys_after_menu_bar": check_customize_keys_after_menu_bar,
          "customize_unreadable_entry": check_customize_unreadable_entry,
          "customize_keys_after_update": check_customize_keys_after_update,
          "customize_drop_within_the_guard": check_customize_drop_within_the_guard,
          "customize_drop_web_link_titled": check_customize_drop_web_link_titled,
          "customize_drop_too_long_path": check_customize_drop_too_long_path}
