# checks: netsearch_item about_window two_copies_keep_each_others
"""Net Search and About in the real program.

netsearch_item: a menu item whose command is "netsearch" opens Net Search,
and so does a single button; a typed query and Enter start the
desktop's default browser (a recording program in the session's HOME) with
exactly the expected address as one argument; closing the window writes
nsearch.dat, and so does the program's exit while the window is open.

two_copies_keep_each_others: two copies on one program folder, each on a
display of its own: the query each searched in its Net Search, opened
before either saved, stays in nsearch.dat, and the Auto Hide the first
turned on and saved at its exit stays when the second ends.

about_window: the main menu's "About..." opens the window titled "  About"
on its product page; its System and Drives pages show; "About..." again
raises it rather than making a second; Esc closes it.
"""

import os

from korvane_e2e import FIRST_START_OPTIONS, Session, expect, expect_ended, first_start, options, poll, started
from e2e_menus import open_menu_for_keys
from e2e_position import main_menu

RECORD = (50, 260, 260)  # the menu files' three blank-padded fields


def menu_file(records):
    """A menu file's bytes: one 570-byte record per (title, icon, command)."""
    out = b""
    for fields in records:
        for text, width in zip(fields, RECORD):
            data = text.encode("utf-8")
            expect(len(data) <= width, "field too long: %r" % text)
            out += data + b" " * (width - len(data))
    return out


def recording_browser(s):
    """Makes a recording program the default web browser of the session's
    HOME; returns the folder where each start leaves its arguments."""
    log = os.path.join(s.root, "browser-log")
    os.makedirs(log)
    program = os.path.join(s.home, "bin", "kvbrowser")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as f:
        # Each argument NUL-terminated; the rename makes the record appear whole.
        # A record is named by the time of its start, then the process: process
        # ids are no order (they wrap at the system's limit, and 10000 sorts
        # before 9999 as a name).
        f.write("#!/bin/sh\n"
                "f='%s'/start.$(date +%%s%%N).$$\n"
                "printf '%%s\\0' \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n" % log)
    os.chmod(program, 0o755)
    apps = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    # The program folder's path has a blank: Exec quotes it.
    with open(os.path.join(apps, "kvbrowser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording Browser\n"
                "Exec=\"%s\" %%u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n" % program)
    with open(os.path.join(apps, "mimeinfo.cache"), "w") as f:
        f.write("[MIME Cache]\ntext/html=kvbrowser.desktop;\n"
                "x-scheme-handler/http=kvbrowser.desktop;\nx-scheme-handler/https=kvbrowser.desktop;\n")
    os.makedirs(s.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/html=kvbrowser.desktop\n"
                "x-scheme-handler/http=kvbrowser.desktop\nx-scheme-handler/https=kvbrowser.desktop\n")
    return log


def browser_starts(log):
    """The argument lists of the browser's starts so far, in the order they
    started."""
    starts = []
    names = [name for name in os.listdir(log) if not name.endswith(".tmp")]
    for name in sorted(names, key=lambda name: int(name.split(".")[1])):
        with open(os.path.join(log, name), "rb") as f:
            starts.append([a.decode("utf-8") for a in f.read().split(b"\0")[:-1]])
    return starts


def shown_window(s, proc, title):
    for w in s.korvane_windows(proc, title):
        if w["viewable"]:
            return w
    return None


def window_state(s, wid):
    """ICCCM WM_STATE: 1 normal, 3 iconic, None when not set."""
    out = s.run(["xprop", "-id", wid, "WM_STATE"])
    for line in out.splitlines():
        if "window state:" in line:
            return {"Normal": 1, "Iconic": 3, "Withdrawn": 0}.get(line.split(":")[1].strip())
    return None


def double_click(s, x, y):
    s.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    s.click(2)


def single_button_middle(toolbar, menu_buttons, n):
    """Screen pixels of single button n's middle: the strip starts 8 px right
    of the menu buttons (24 px each), its cells 4 px in, 16 px wide, 2 px apart."""
    return toolbar["x"] + 24 * menu_buttons + 8 + 4 + (n - 1) * 18 + 8, 6


def first_template(s):
    """The first engine's address template of the program's engine list."""
    for line in s.read("netsrch.ini").decode("utf-8").split("\r\n"):
        if line.strip().upper().startswith("URL="):
            return line.strip()[4:]
    raise AssertionError("no engine in netsrch.ini")


def search(s, proc, window, typed, log, starts_before):
    """Types a query into the shown Net Search window and presses Enter;
    returns the browser's new start."""
    s.activate(window["id"])
    s.run(["xdotool", "type", "--delay", "20", typed], check=True)
    s.run(["xdotool", "key", "Return"], check=True)
    starts = poll("the browser to start", lambda: browser_starts(log)[starts_before:])
    # Handed over, the window goes to the taskbar and stays loaded.
    poll("Net Search to be minimised", lambda: window_state(s, window["id"]) == 3)
    return starts


def check_netsearch_item(s):
    log = recording_browser(s)
    netsearch_entries(s)
    # xdotool types a character missing from the keyboard map by remapping a
    # key just before pressing it, which races with the program reading the
    # new map; with the key mapped before the program starts, "é" is typed
    # like any other letter.
    s.run(["xmodmap", "-e", "keycode 254 = eacute Eacute"], check=True)
    proc, toolbar = first_start(s, "alt+n")
    expect(s.message_box(proc) is None, "the start reports something")
    button = single_button_middle(toolbar, 2, 1)

    # The menu item: the second menu button's menu, its item found by its
    # letter and started with Enter.
    open_menu_for_keys(s, proc, toolbar, 2)
    s.run(["xdotool", "key", "--delay", "150", "n", "Return"], check=True)
    window = poll("the Net Search window", lambda: shown_window(s, proc, "Net Search"))
    s.screenshot("net-search")
    template = first_template(s)
    typed = 'red fox & 50% "q" #1 café'
    expected = (template[:template.index("[")] + "red+fox+%26+50%25+%22q%22+%231+caf%C3%A9" +
                template[template.index("]") + 1:])
    starts = search(s, proc, window, typed, log, 0)
    expect(starts == [[expected]], "the browser got %r, not [%r]" % (starts, expected))

    # Closing the window writes the history.
    s.send_delete_window(window["id"])
    poll("the history to be written", lambda: s.find(s.prog, "nsearch.dat") and
         s.read("nsearch.dat") == (typed + "\r\n").encode())

    # Opened again, from the single button, the window reads it; the
    # program's exit saves the history of the open window.
    double_click(s, *button)
    window = poll("Net Search again", lambda: shown_window(s, proc, "Net Search"))
    search(s, proc, window, "second", log, 1)
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    history = s.read("nsearch.dat")
    expect(history == (typed + "\r\nsecond\r\n").encode(), "nsearch.dat at exit: %r" % history)


def netsearch_entries(s):
    """The user's own entries: a menu button and a single button "netsearch"."""
    os.makedirs(s.path("Menus"), exist_ok=True)
    with open(s.path("Menus", "BMENU001.MNU"), "wb") as f:
        f.write(menu_file([("Search", "", ""), ("Net Search", "\\icons\\netsrch.ico", "netsearch")]))
    with open(s.path("Menus", "BMENU001.BTN"), "wb") as f:
        f.write(menu_file([("Net Search", "\\icons\\netsrch.ico", "netsearch")]))


def check_two_copies_keep_each_others(s):
    log = recording_browser(s)
    netsearch_entries(s)
    first, toolbar = first_start(s, "alt+n")
    other = Session(s.prog_source, s.artifacts, s.name + "-second-display", home=s.home)
    failed = True
    try:
        # The second display's copy runs from the first's program folder.
        other.prog = s.prog
        second = other.start_korvane()
        other_toolbar = started(other, second)
        expect(other.message_box(second) is None, "the second copy shows a message box")

        # Both windows read the history before either saves.
        double_click(other, *single_button_middle(other_toolbar, 2, 1))
        other_window = poll("Net Search of the second copy", lambda: shown_window(other, second, "Net Search"))
        double_click(s, *single_button_middle(toolbar, 2, 1))
        window = poll("Net Search of the first copy", lambda: shown_window(s, first, "Net Search"))
        history = lambda: s.find(s.prog, "nsearch.dat") and s.read("nsearch.dat")
        search(s, first, window, "from first", log, 0)
        s.send_delete_window(window["id"])
        poll("the first copy's query to be saved", lambda: history() == b"from first\r\n")
        search(other, second, other_window, "from second", log, 1)
        other.send_delete_window(other_window["id"])
        poll("both queries to be saved", lambda: history() == b"from first\r\nfrom second\r\n")

        # The first copy turns Auto Hide on and ends, which saves it; the
        # second copy's exit, which saves its options after, keeps it.
        auto_hide = options(1, 2, 3, 4, 16, 21, 24, 32)
        expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options %r" % s.read("kvane300.dat"))
        main_menu(s, first, toolbar, "a")
        for session, proc in ((s, first), (other, second)):
            session.send_delete_window(session.minimize_window(proc)["id"])
            expect_ended(proc, "a copy")
            expect(s.read("kvane300.dat") == auto_hide, "options after an exit %r" % s.read("kvane300.dat"))
        expect(history() == b"from first\r\nfrom second\r\n", "nsearch.dat at the end: %r" % history())
        failed = False
    finally:
        other.close(failed)


def choose_about(s, proc, toolbar):
    """Opens the main menu (the first button) and starts "About..." by the
    menu's letter search: the first "a" finds "Auto Hide", the next one
    "About...", and Enter starts it."""
    open_menu_for_keys(s, proc, toolbar, 1)
    s.run(["xdotool", "key", "--delay", "150", "a", "a", "Return"], check=True)
    return poll("the About window", lambda: shown_window(s, proc, "  About"))


def check_about_window(s):
    proc, toolbar = first_start(s, "alt+n")
    window = choose_about(s, proc, toolbar)
    s.screenshot("about-korvane")
    # The tabs stand at the window's top left: Korvane, System, Drives.
    for name, x in (("system", 100), ("drives", 165)):
        s.run(["xdotool", "mousemove", str(window["x"] + x), str(window["y"] + 20)], check=True)
        s.run(["xdotool", "click", "1"], check=True)
        s.screenshot("about-" + name)
    # While it is open, About raises it: still one window.
    again = choose_about(s, proc, toolbar)
    expect(again["id"] == window["id"], "a second About window")
    expect(len([w for w in s.korvane_windows(proc, "  About")]) == 1, "more than one About window")
    s.activate(window["id"])
    s.run(["xdotool", "key", "Escape"], check=True)
    poll("About to close", lambda: not shown_window(s, proc, "  About"))
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "netsearch_item": check_netsearch_item,
    "about_window": check_about_window,
    "two_copies_keep_each_others": check_two_copies_keep_each_others,
}
