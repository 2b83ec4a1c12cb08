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

import os

from korvane_e2e import expect, first_start, poll
from e2e_customize import click, customize_window, key, open_customize, records
from e2e_dialogs import settled, shown

TIP = "   Tip"
RECORD = 570

# Places in the Customize window at its load size, from its top-left
# corner: the first menu button's row in the tree and the label-buttons.
FIRST_BUTTON = (99, 70)
SELECT_FILE = (417, 292)
LIBRARY = (479, 248)


def at(win, place):
    return win["x"] + place[0], win["y"] + place[1]


def right_click(s, x, y):
    s.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    s.run(["xdotool", "click", "3"], check=True)


def popups(s, proc):
    """The shown pop-up menus of the program (placed exactly, no title)."""
    return [w for w in s.korvane_windows(proc) if w["viewable"] and w["override"] and w["title"] == ""
            and w["h"] > 40]


def file_picker(s, proc):
    return shown(s, proc, "Select one file.")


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
    s.run(["xdotool", "windowactivate", "--sync", tip["id"]])
    s.send_keys(tip["id"], "alt+d Return", delay=80)  # tick "Don't show this message again", OK
    picker = poll("the file picker after the tip", lambda: file_picker(s, proc))
    s.run(["xdotool", "windowactivate", "--sync", picker["id"]])
    s.send_keys(picker["id"], "Escape")
    poll("the picker to close", lambda: not file_picker(s, proc))

    # Ticked once: the next click goes straight to the picker.
    click(s, *at(win, SELECT_FILE))
    picker = poll("the file picker without a tip", lambda: file_picker(s, proc))
    expect(shown(s, proc, TIP) is None, "the dismissed tip came back")
    s.run(["xdotool", "windowactivate", "--sync", picker["id"]])
    s.send_keys(picker["id"], "Escape")
    poll("the picker to close", lambda: not file_picker(s, proc))

    # The Library label-button has its own tip, still shown; OK unticked.
    click(s, *at(win, LIBRARY))
    tip = poll("the Icon Library tip", lambda: shown(s, proc, TIP))
    print("screenshot:", s.screenshot("library-tip"))
    s.run(["xdotool", "windowactivate", "--sync", tip["id"]])
    s.send_keys(tip["id"], "Return")
    poll("the icon Library after its tip", lambda: shown(s, proc, " Icon Library") or shown(s, proc, "Icon Library"))

    # At the exit the option string is saved: the File/Folder tip's position
    # (7) is set, the Library's (5) is not.
    hidden = poll("the hidden window titled Korvane", lambda: s.minimize_window(proc))
    s.send_delete_window(hidden["id"])
    expect(proc.wait(timeout=20) == 0, "the program did not end cleanly")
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
    menu = poll("the tree's pop-up menu", lambda: popups(s, proc) or None)[0]
    s.send_keys(menu["id"], "Down Right", delay=80)
    poll("the module sub-menu beside the pop-up menu", lambda: len(popups(s, proc)) >= 2 or None)
    print("screenshot:", s.screenshot("module-submenu"))
    # Its fourth entry past the separator: Desktop Items (Run Dialog is hidden).
    s.run(["xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Return"], check=True)
    poll("the pop-up menus to close", lambda: not popups(s, proc) or None)

    # Sort Node (second from the bottom), answered with Enter: No.
    right_click(s, *at(win, FIRST_BUTTON))
    menu = poll("the tree's pop-up menu", lambda: popups(s, proc) or None)[0]
    s.send_keys(menu["id"], "Up Up Return", delay=80)
    box = poll("the sort question", lambda: s.message_box(proc))
    print("screenshot:", s.screenshot("sort-question"))
    s.run(["xdotool", "windowactivate", "--sync", box["id"]])
    s.send_keys(box["id"], "Return")
    poll("the question to close", lambda: not s.info(box["id"])["viewable"])

    key(s, win["id"], "alt+u")  # Update Toolbar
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
    menu = poll("the tree's pop-up menu", lambda: popups(s, proc) or None)[0]
    s.send_keys(menu["id"], "Up Up Return", delay=80)
    s.answer(proc, "alt+y")
    key(s, win["id"], "alt+u")
    def sorted_titles():
        titles = [r[0] for r in records(s.find(menus, "BMENU001.MNU"))]
        return titles if titles[1] == "Alpha" else None
    titles = poll("the sorted menu file", sorted_titles)
    expect(titles == ["Work", "Alpha", "Desktop Items", "Zulu"], "the menu after Yes: %r" % (titles,))


CHECKS = {"customize_tips": check_customize_tips, "customize_popup": check_customize_popup}
