# checks: single_button_again_double_click single_button_again_single_click menu_item_again shortcut_to_entry_again desktop_shortcut_again desktop_item_not_started_again refused_application_offers_open_with
"""The same single button and the same menu item started again and again,
as users do: a second terminal from one button, the same item from a menu
opened once more, a shortcut to a desktop entry chosen again. Each start runs a recording program that appends one line
to a log, so the log counts the starts.

The pointer comes back to the very place it left, as a script (and now and
then a hand) brings it: the display then reports the pointer's entry into
the toolbar or the menu, but no motion there."""

import os

import e2e_menus as menus
import e2e_singles as singles
from korvane_e2e import expect, poll

AWAY = (500, 400)  # a place of the desktop, off the toolbar and its menus


def tip_at(s, proc, pointer):
    """The program's hover tip for a pointer resting at `pointer` (2 px left
    of it, 18 px below), or None."""
    for w in s.korvane_windows(proc):
        if w["viewable"] and s.is_tip(w["id"]) and (w["x"], w["y"]) == (pointer[0] - 2, pointer[1] + 18):
            return w
    return None


def no_tip(s, proc):
    return not [w for w in s.korvane_windows(proc) if w["viewable"] and s.is_tip(w["id"])]


def activate(s, single_click):
    """One click, or a double click, where the pointer stands."""
    s.click(1 if single_click else 2)


def check_single_button_again(s, single_click):
    proc, toolbar, log = singles.restart_with(s, single_click)
    run, marker = singles.single_button_middle(toolbar, 1), singles.single_button_middle(toolbar, 2)
    s.move_pointer(*run)
    poll("the button's tip", lambda: tip_at(s, proc, run))
    starts = 0
    # Three starts in a row, the pointer resting on the button.
    for _ in range(3):
        activate(s, single_click)
        starts += 1
        poll("start %d of the button" % starts, lambda: singles.lines(log).count("run") == starts)

    # Twice: away from the toolbar and back to the same place. Hovering the
    # other button and then this one shows this one's tip again, whose
    # going tells that the toolbar has seen the pointer leave.
    for _ in range(2):
        s.move_pointer(*marker)
        poll("the other button's tip", lambda: tip_at(s, proc, marker))
        s.move_pointer(*run)
        poll("the button's tip again", lambda: tip_at(s, proc, run))
        s.move_pointer(*AWAY)
        poll("the tip to go with the pointer", lambda: no_tip(s, proc))
        s.move_pointer(*run)
        poll("the button's tip on coming back", lambda: tip_at(s, proc, run))
        activate(s, single_click)
        starts += 1
        poll("start %d of the button" % starts, lambda: singles.lines(log).count("run") == starts)

    # A start of the other button comes after anything the clicks above
    # started: then the log holds every start, each once.
    s.move_pointer(*marker)
    activate(s, single_click)
    poll("the other button to start", lambda: "marker" in singles.lines(log))
    expect(singles.lines(log) == ["run"] * starts + ["marker"], "started: %r" % singles.lines(log))
    expect(proc.poll() is None, "the program ended")


def check_single_button_again_double_click(s):
    check_single_button_again(s, single_click=False)


def check_single_button_again_single_click(s):
    check_single_button_again(s, single_click=True)


def highlighted(s, win, y):
    """Whether the menu's row at y shows the highlight bar (its right end
    differs from the menu's plain ground)."""
    x = win["x"] + win["w"] - 12
    plain = menus.pixels(s, menus.screenshot(s, "ground"), x, win["y"] + menus.FRAME + 2, 1, 1)[0][0]
    return menus.pixels(s, menus.screenshot(s, "row"), x, y, 1, 1)[0][0] != plain


def choose_item(s, proc, toolbar, item, button=2, count=3):
    """Opens the menu of `count` items on button number `button` and clicks
    its item number `item`."""
    win = menus.open_menu(s, proc, toolbar, button)
    pitch = ((win["h"] - 2 * menus.FRAME) * 15 - 300) / count
    menus.hover(s, win, win["x"] + 40, menus.item_y(win, item, pitch))
    s.run(["xdotool", "click", "1"], check=True)


def check_menu_item_again(s):
    proc, toolbar, log = menus.item_menu(s)
    expected = []
    for round_ in range(3):
        win = menus.open_menu(s, proc, toolbar, 2)
        pitch = ((win["h"] - 2 * menus.FRAME) * 15 - 300) / 3
        y = menus.item_y(win, 2, pitch)
        menus.hover(s, win, win["x"] + 40, y)
        if round_ == 2:
            # Off the menu and back to the very place: the menu drops the
            # highlight while the pointer is away and takes it up again on
            # the pointer's return, without a motion there.
            spot = s.xdisplay.pointer()
            s.move_pointer(*AWAY)
            poll("the highlight to go with the pointer", lambda: not highlighted(s, win, y))
            s.move_pointer(*spot)
            poll("the highlight on coming back", lambda: highlighted(s, win, y))
        s.run(["xdotool", "click", "1"], check=True)
        expected += ["kvtool", "[--flag]", "[two words]"]
        poll("start %d of the item" % (round_ + 1), lambda: menus.log_lines(log) == expected)
        poll("the menu to close", lambda: menus.menu_window(s, proc, toolbar) is None)
    # The fence: the first item, after every start above.
    choose_item(s, proc, toolbar, 1)
    poll("the first item to start", lambda: "kvother" in menus.log_lines(log))
    expect(menus.log_lines(log) == expected + ["kvother"], "started: %r" % menus.log_lines(log))
    expect(proc.poll() is None, "the program ended")


def check_shortcut_to_entry_again(s):
    """A shortcut as the shell-link library writes it, with arguments of its
    own, whose target is a desktop entry that takes one file (%f), chosen
    twice from a menu: the entry's program starts once each time, the
    shortcut's arguments as written, in front of nothing else. A shortcut
    to an entry whose program is another entry (executable, its Name= line
    a command) starts that entry's program, twice, and no shell ever runs
    the other entry's lines."""
    log = os.path.join(s.home, "started.log")
    tool = menus.arguments_recorder(s, "kvtool", log)
    other = menus.arguments_recorder(s, "kvother", log)
    apps = os.path.join(s.home, "apps")
    os.makedirs(apps, exist_ok=True)
    work = os.path.join(s.home, "work")
    os.makedirs(work, exist_ok=True)
    entry = os.path.join(apps, "tool.desktop")
    with open(entry, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Tool\nExec="%s" --flag %%f\n' % tool)
    link = os.path.join(s.home, "Tool.lnk")
    with open(link, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Tool\n'
                'Exec="%s" --new-window "arg one" 100%%%% docs/notes.txt\nPath=%s\n' % (entry, work))
    shelled = os.path.join(s.home, "shelled")
    inner = os.path.join(apps, "inner.desktop")
    with open(inner, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=x;touch '%s'\nExec=\"%s\" --inner %%F\n" % (shelled, tool))
    os.chmod(inner, 0o755)
    outer = os.path.join(apps, "outer.desktop")
    with open(outer, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Outer\nExec="%s" --outer\n' % inner)
    chain = os.path.join(s.home, "Chain.lnk")
    with open(chain, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Chain\nExec="%s"\n' % outer)
    items = [("Alpha", "", other), ("Tool", "", link), ("Chain", "", chain)]
    proc, toolbar = menus.restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    expected = []
    for round_ in range(2):
        for item, lines in ((2, ["kvtool", "[--flag]", "[--new-window]", "[arg one]", "[100%]", "[docs/notes.txt]"]),
                            (3, ["kvtool", "[--inner]", "[--outer]"])):
            choose_item(s, proc, toolbar, item)
            expected += lines
            poll("start %d of item %d" % (round_ + 1, item), lambda: menus.log_lines(log) == expected)
            poll("the menu to close", lambda: menus.menu_window(s, proc, toolbar) is None)
    # The fence: the first item, after every start above.
    choose_item(s, proc, toolbar, 1)
    poll("the first item to start", lambda: "kvother" in menus.log_lines(log))
    expect(menus.log_lines(log) == expected + ["kvother"], "started: %r" % menus.log_lines(log))
    expect(not os.path.exists(shelled), "a shell ran the lines of a desktop entry")
    expect(proc.poll() is None, "the program ended")


def check_desktop_shortcut_again(s):
    """A shortcut lying on the Desktop as the shell-link library writes it
    (its target a desktop entry, arguments of its own, its working folder),
    chosen twice from a menu as the Desktop's item: the entry's program
    starts once each time with the shortcut's arguments as written, and
    nothing opens the shortcut as a file (a recorder is the desktop's
    default for texts, desktop entries and shortcuts alike)."""
    log = os.path.join(s.home, "started.log")
    tool = menus.arguments_recorder(s, "kvtool", log)
    other = menus.arguments_recorder(s, "kvother", log)
    opener = menus.arguments_recorder(s, "kvopener", log)
    apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "kvopener.desktop"), "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Opener\nExec="%s" %%f\n'
                'MimeType=text/plain;application/x-desktop;application/x-ms-shortcut;\n' % opener)
    os.makedirs(s.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/plain=kvopener.desktop\n"
                "application/x-desktop=kvopener.desktop\napplication/x-ms-shortcut=kvopener.desktop\n")
    entry = os.path.join(s.home, "entries", "tool.desktop")
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Tool\nExec="%s" --flag %%f\n' % tool)
    work = os.path.join(s.home, "work dir")
    os.makedirs(work, exist_ok=True)
    desk = os.path.join(s.home, "Desktop")
    os.makedirs(desk, exist_ok=True)
    with open(os.path.join(desk, "to rec.lnk"), "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=to rec\n'
                'Exec="%s" --new-window "arg one" 100%%%%\nPath=%s\n' % (entry, work))
    items = [("Alpha", "", other), ("to rec.lnk", "", "CSIDL_DESKTOPDIRECTORY\\to rec.lnk"), ("Zulu", "", other)]
    proc, toolbar = menus.restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    expected = []
    for round_ in range(2):
        choose_item(s, proc, toolbar, 2)
        expected += ["kvtool", "[--flag]", "[--new-window]", "[arg one]", "[100%]"]
        poll("start %d of the Desktop's shortcut" % (round_ + 1), lambda: menus.log_lines(log) == expected)
        poll("the menu to close", lambda: menus.menu_window(s, proc, toolbar) is None)
    # The fence: the first item, after every start above.
    choose_item(s, proc, toolbar, 1)
    poll("the first item to start", lambda: "kvother" in menus.log_lines(log))
    expect(menus.log_lines(log) == expected + ["kvother"], "started: %r" % menus.log_lines(log))
    expect(shown_box(s, proc) is None, "a box came")
    expect(proc.poll() is None, "the program ended")


def shown_box(s, proc):
    """A shown framed window of the program: with the toolbar and its menus
    (override-redirect) and the hidden minimised-mode window, a box,
    whatever its caption."""
    for w in s.korvane_windows(proc):
        if w["viewable"] and not w["override"]:
            return w
    return None


def open_with_dialog(s, proc):
    """The program's shown Open With dialog, or None."""
    return next((w for w in s.korvane_windows(proc, "Open With") if w["viewable"]), None)


def check_desktop_item_not_started_again(s):
    """A file of the Desktop folder that nothing opens, chosen twice from a
    menu as an item of that folder and twice as a menu item of its own
    path: each time the Open With dialog offers it to a program, as every
    route offers it, and no box comes; Escape closes the dialog, and the
    menu's next item starts after all of them."""
    log = os.path.join(s.home, "started.log")
    other = menus.arguments_recorder(s, "kvother", log)
    desk = os.path.join(s.home, "Desktop")
    os.makedirs(desk, exist_ok=True)
    data = os.path.join(desk, "it's my data $x 100%.kvnone")
    with open(data, "wb") as f:
        f.write(b"\0\1\2\3")
    items = [("Alpha", "", other), ("my data", "", "CSIDL_DESKTOPDIRECTORY\\" + os.path.basename(data)),
             ("my data file", "", data), ("Zulu", "", other)]
    proc, toolbar = menus.restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    for item, route in ((2, "the Desktop's item"), (3, "the menu item")):
        for round_ in range(2):
            what = "%s, open %d" % (route, round_ + 1)
            choose_item(s, proc, toolbar, item, count=4)
            dialog = poll("the Open With dialog of %s" % what, lambda: open_with_dialog(s, proc))
            expect(s.message_box(proc) is None, "a box with %s" % what)
            s.activate(dialog["id"])
            s.send_keys(dialog["id"], "Escape")
            poll("the Open With dialog of %s to close" % what, lambda: not s.info(dialog["id"])["viewable"])
            poll("the menu to close", lambda: menus.menu_window(s, proc, toolbar) is None)
    # The fence: the first item starts, and nothing came after the dialogs.
    choose_item(s, proc, toolbar, 1, count=4)
    poll("the first item to start", lambda: menus.log_lines(log) == ["kvother"])
    expect(shown_box(s, proc) is None, "a box or dialog is left")
    expect(proc.poll() is None, "the program ended")


def told_then_open_with(s, entry, mime, name, content, shot, after_each=lambda what: None):
    """A document `name` (holding `content`) on the Desktop whose default
    application, for `mime`, is the desktop entry `entry` (its text), which
    cannot start it, chosen twice as a menu item and twice as an item of
    the Desktop's folder (which the shell library opens): each time one box
    tells why, then the Open With dialog offers the document to another
    program; Escape closes it, `after_each(what)` runs, and the menu's next
    item starts after all of them. Only the system's MIME database and no
    application of the system's: none may stand in for the default.
    Screenshots are named after `shot`. Returns the program's process."""
    log = os.path.join(s.home, "started.log")
    other = menus.arguments_recorder(s, "kvother", log)
    data = os.path.join(s.root, "system data")
    os.makedirs(data, exist_ok=True)
    os.symlink("/usr/share/mime", os.path.join(data, "mime"))
    s.env["XDG_DATA_DIRS"] = data
    apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "kvdefault.desktop"), "w") as f:
        f.write(entry + "MimeType=%s;\n" % mime)
    os.makedirs(s.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n%s=kvdefault.desktop\n" % mime)
    desk = os.path.join(s.home, "Desktop")
    os.makedirs(desk, exist_ok=True)
    document = os.path.join(desk, name)
    with open(document, "wb") as f:
        f.write(content)
    items = [("Alpha", "", other), ("the document", "", document),
             ("the Desktop's document", "", "CSIDL_DESKTOPDIRECTORY\\" + name), ("Zulu", "", other)]
    proc, toolbar = menus.restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    for item, route in ((2, "the menu item"), (3, "the Desktop's item")):
        for round_ in range(2):
            what = "%s, open %d" % (route, round_ + 1)
            choose_item(s, proc, toolbar, item, count=4)
            box = poll("the box of %s" % what, lambda: s.message_box(proc))
            menus.screenshot(s, "%s-box-%d-%d" % (shot, item, round_))
            s.activate(box["id"])
            s.send_keys(box["id"], "Return")
            poll("the box of %s to close" % what, lambda: not s.info(box["id"])["viewable"])
            dialog = poll("the Open With dialog after %s" % what, lambda: open_with_dialog(s, proc))
            menus.screenshot(s, "%s-open-with-%d-%d" % (shot, item, round_))
            expect(s.message_box(proc) is None, "a second box after %s" % what)
            s.activate(dialog["id"])
            s.send_keys(dialog["id"], "Escape")
            poll("the Open With dialog to close", lambda: not s.info(dialog["id"])["viewable"])
            poll("the menu to close", lambda: menus.menu_window(s, proc, toolbar) is None)
            after_each(what)
    # The fence: the first item, after every open above.
    choose_item(s, proc, toolbar, 1, count=4)
    poll("the first item to start", lambda: menus.log_lines(log) == ["kvother"])
    expect(shown_box(s, proc) is None, "a box or dialog is left")
    expect(proc.poll() is None, "the program ended")
    return proc


def check_refused_application_offers_open_with(s):
    """A picture whose default application's program is missing: told,
    then offered to Open With, from a menu item and the Desktop's item,
    twice each (told_then_open_with)."""
    told_then_open_with(s, '[Desktop Entry]\nType=Application\nName=Kv Gone\nExec="%s" %%f\n'
                        % os.path.join(s.home, "gone bin", "kv viewer"),
                        "image/x-portable-pixmap", "my picture.ppm", b"P6\n1 1\n255\n\0\0\0",
                        "refused-application")


CHECKS = {
    "single_button_again_double_click": check_single_button_again_double_click,
    "single_button_again_single_click": check_single_button_again_single_click,
    "menu_item_again": check_menu_item_again,
    "shortcut_to_entry_again": check_shortcut_to_entry_again,
    "desktop_shortcut_again": check_desktop_shortcut_again,
    "desktop_item_not_started_again": check_desktop_item_not_started_again,
    "refused_application_offers_open_with": check_refused_application_offers_open_with,
}
