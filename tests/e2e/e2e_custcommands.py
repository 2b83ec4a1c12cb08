# checks: customize_tips customize_popup
"""The Customize window's tips, pop-up menu and sort question in the real
program.

customize_tips: the File label-button above the File box first shows the
"Select File/Folder" tip, then the file picker; with the tip's box ticked,
the next click goes straight to the picker. The Library label-button has
a tip of its own. The ticked box reaches the settings file at the exit.

customize_popup: a right click on a menu button shows the tree's pop-up
menu with "Insert Built-in Module" as a sub-menu (two menus on screen);
a module chosen from it lands in that button's menu. Sort Node asks
first, and Enter, which answers No, leaves the menu unsorted; Yes sorts
it."""

from korvane_e2e import expect, expect_ended, first_start, poll
from e2e_customize import click, customize_window, open_customize, records, update_toolbar
from e2e_dialogs import settled, shown

TIP = "   Tip"
RECORD = 570

# Places in the Customize window at its load size, from its top-left
# corner: the first menu button's row in the tree and the label-buttons.
FIRST_BUTTON = (99, 70)
SELECT_FILE = (417, 292)
LIBRARY = (479, 248)


def press(s, wid, *keys):
    """Keys to a window of the program, once it holds the keyboard (keys
    sent to a window without the focus are lost)."""
    s.activate(wid)
    s.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)


def at(win, place):
    return win["x"] + place[0], win["y"] + place[1]


def right_click(s, x, y):
    s.move_pointer(x, y)
    s.run(["xdotool", "click", "3"], check=True)


def popups(s, proc, toolbar):
    """The shown pop-up menus of the program: placed exactly, other than
    the toolbar."""
    return [w for w in s.korvane_windows(proc) if w["viewable"] and w["override"] and w["h"] > 40
            and w["id"] != toolbar["id"] and not s.is_tip(w["id"])]


def file_picker(s, proc):
    return shown(s, proc, "Select one file.")


def cancel_picker(s, proc, win=None):
    """Escape to the file picker once it holds the keyboard; then, given
    the Customize window `win`, waits until that has the keyboard back."""
    press(s, poll("the file picker", lambda: file_picker(s, proc))["id"], "Escape")
    poll("the picker to close", lambda: not file_picker(s, proc))
    if win is not None:
        s.hold_focus(win["id"])


def check_customize_tips(s):
    proc, toolbar = first_start(s)
    win = open_customize(s, proc, toolbar)
    win = settled(s, proc, win["title"])
    click(s, *at(win, FIRST_BUTTON))

    # The first click: the tip, then the picker.
    click(s, *at(win, SELECT_FILE))
    tip = poll("the Select File/Folder tip", lambda: shown(s, proc, TIP))
    expect(file_picker(s, proc) is None, "the picker came before its tip")
    print("screenshot:", s.screenshot("select-file-tip"))
    press(s, tip["id"], "alt+d", "Return")  # tick "Don't show this message again", OK
    poll("the file picker after the tip", lambda: file_picker(s, proc))
    cancel_picker(s, proc, win)

    # Ticked once: the next click goes straight to the picker.
    click(s, *at(win, SELECT_FILE))
    poll("the file picker without a tip", lambda: file_picker(s, proc))
    expect(shown(s, proc, TIP) is None, "the dismissed tip came back")
    cancel_picker(s, proc, win)

    # The Library label-button has its own tip, still shown; OK unticked.
    click(s, *at(win, LIBRARY))
    tip = poll("the Icon Library tip", lambda: shown(s, proc, TIP))
    print("screenshot:", s.screenshot("library-tip"))
    press(s, tip["id"], "Return")
    poll("the icon Library after its tip", lambda: shown(s, proc, " Icon Library") or shown(s, proc, "Icon Library"))

    # At the exit the option string is saved: the File/Folder tip's position
    # (7) is set, the Library's (5) is not.
    hidden = poll("the hidden window titled Korvane", lambda: s.minimize_window(proc))
    s.send_delete_window(hidden["id"])
    expect_ended(proc, "the program")
    options = s.read("kvane300.dat")
    expect(options[6:7] == b"1", "position 7 is %r in %r" % (options[6:7], options))
    expect(options[4:5] == b"0", "position 5 is %r in %r" % (options[4:5], options))


def write_menu(path, rows):
    with open(path, "wb") as f:
        for title, icon, command in rows:
            for text, width in ((title, 50), (icon, 260), (command, 260)):
                f.write(text.encode().ljust(width, b" "))


def check_customize_popup(s):
    proc, toolbar = first_start(s)
    menus = s.path("Menus")
    first = s.find(menus, "BMENU001.MNU")
    expect(first is not None, "no menu button to work on")
    # The first menu in an order that sorting changes.
    write_menu(first, [("Work", "", ""), ("Zulu", "", "/bin/true"), ("Alpha", "", "/bin/true")])
    win = open_customize(s, proc, toolbar)
    win = settled(s, proc, win["title"])

    # The pop-up menu on the first menu button, its first entry a sub-menu.
    right_click(s, *at(win, FIRST_BUTTON))
    poll("the tree's pop-up menu", lambda: popups(s, proc, toolbar) or None)
    # The pop-up menu holds the keyboard while it is shown.
    s.run(["xdotool", "key", "--delay", "80", "Down", "Right"], check=True)
    poll("the module sub-menu beside the pop-up menu", lambda: len(popups(s, proc, toolbar)) >= 2 or None)
    print("screenshot:", s.screenshot("module-submenu"))
    # Its fourth entry past the separator: Desktop Items (Run Dialog is hidden).
    s.run(["xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Return"], check=True)
    poll("the pop-up menus to close", lambda: not popups(s, proc, toolbar) or None)

    # Sort Node (second from the bottom), answered with Enter: No.
    right_click(s, *at(win, FIRST_BUTTON))
    poll("the tree's pop-up menu", lambda: popups(s, proc, toolbar) or None)
    s.run(["xdotool", "key", "--delay", "80", "Up", "Up", "Return"], check=True)
    box = poll("the sort question", lambda: s.message_box(proc))
    print("screenshot:", s.screenshot("sort-question"))
    press(s, box["id"], "Return")
    poll("the question to close", lambda: not s.info(box["id"])["viewable"])

    s.activate(win["id"])
    update_toolbar(s, win)
    def written():
        titles = [r[0] for r in records(s.find(menus, "BMENU001.MNU"))]
        return titles if "Desktop Items" in titles else None
    titles = poll("the module in the menu file", written)
    expect(titles == ["Work", "Zulu", "Alpha", "Desktop Items"], "the menu after No: %r" % (titles,))
    module = records(s.find(menus, "BMENU001.MNU"))[3]
    expect(module[1:] == ("\\icons\\desktop.ico", "CSIDL_DESKTOP"), "the module's record: %r" % (module,))

    # Yes sorts it.
    win = poll("the Customize window", lambda: customize_window(s, proc))
    right_click(s, *at(win, FIRST_BUTTON))
    poll("the tree's pop-up menu", lambda: popups(s, proc, toolbar) or None)
    s.run(["xdotool", "key", "--delay", "80", "Up", "Up", "Return"], check=True)
    s.answer(proc, "alt+y")
    s.activate(win["id"])
    update_toolbar(s, win)
    def sorted_titles():
        titles = [r[0] for r in records(s.find(menus, "BMENU001.MNU"))]
        return titles if titles[1] == "Alpha" else None
    titles = poll("the sorted menu file", sorted_titles)
    expect(titles == ["Work", "Alpha", "Desktop Items", "Zulu"], "the menu after Yes: %r" % (titles,))


CHECKS = {"customize_tips": check_customize_tips, "customize_popup": check_customize_popup}
