# checks: drag_opens_menu_drop_on_item drag_rests_on_an_item_while_the_focus_moves drag_read_once_while_the_program_lags drop_let_go_while_the_program_is_stopped drop_after_a_drag_cancelled_while_crossing drop_link_titled_from_desktop drop_on_the_single_buttons_while_the_program_lags drop_rests_on_an_item_after_a_lag drop_rests_on_a_single_button_after_a_lag
"""Drags from other programs while they cross the toolbar: a file dragged
over a menu button opens its menu under the pointer and can be dropped on
one of its items, its data read once however often it crosses between the
toolbar and the menu, its item staying highlighted while the drag rests on
it whatever the focus does, also while the program lags behind the pointer, and
again after Full Screen and back to Normal; a drop made right after the
program lagged lands where the pointer was let go; a drag cancelled while
crossing into the menu leaves nothing for the next drag; a web link whose
source window gives no title takes the page title from another window of
the desktop."""

import os
import signal
import subprocess
import time

from korvane_e2e import SCREEN_W, CheckFailed, expect, poll
from e2e_drops import Source, accept_link, drop_on, records, report_lines, titles
from e2e_menus import (FRAME, STRIP_Y, button_x, item_y, make_files, menu_window, pixels, press, restart_with,
                       screenshot)
from e2e_position import BAND, main_menu, workarea_top


def close_rebuilt_menu(s, proc, toolbar, win, stopped=False):
    """The menu of button 2, built again with a new item (taller than
    `win`), stays open: the pointer comes up onto its button (the toolkit
    passes over a move to the place it saw last, where the last drop's
    click may have been), and a click there closes it. `stopped`: the
    pointer comes up while the program is stopped, so that it takes the
    moves as one, to the place of the last click, which it passes over."""
    poll("the menu built again with the new item",
         lambda: (menu_window(s, proc, toolbar) or {}).get("h", 0) > win["h"])
    if stopped:
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            s.move_pointer(button_x(toolbar, 2), STRIP_Y + 2)
            s.move_pointer(button_x(toolbar, 2), STRIP_Y)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
    else:
        s.move_pointer(button_x(toolbar, 2), STRIP_Y + 2)
    press(s, button_x(toolbar, 2))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)


def open_by_drag(s, proc, toolbar, source):
    """`source` pressed and glided onto button 2, where it rests until the
    button's menu opens under it; the button answers it as a copy.
    Returns where the drag began and the menu's window."""
    start = source.press(1)
    button2 = (button_x(toolbar, 2), STRIP_Y)
    source.glide(start, button2)
    expect(source.answer_at(button2, lambda: menu_window(s, proc, toolbar)) == "1 copy",
           "button 2's answer: %r" % source.statuses())
    return start, s.settled("the menu of button 2 under the drag", lambda: menu_window(s, proc, toolbar))


def check_drag_opens_menu_drop_on_item(s):
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items),
                                     "BMENU002.MNU": ("More", "", [("Delta", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    other_file = s.path("Menus", "BMENU002.MNU")
    other_before = open(other_file, "rb").read()
    dropped = make_files(os.path.join(s.home, "dropped"), ["notes.txt"])[0]
    source = Source(s, [dropped])
    start = source.press(1)

    # Over the main menu's button nothing opens (its answers seen); over
    # button 2 its menu does.
    main_button = (button_x(toolbar, 1), STRIP_Y)
    source.glide(start, main_button)
    source.answer_at(main_button)
    expect(menu_window(s, proc, toolbar) is None, "a menu opened under the main menu's button")
    button2 = (button_x(toolbar, 2), STRIP_Y)
    source.glide(main_button, button2, steps=6)
    source.answer_at(button2, lambda: menu_window(s, proc, toolbar))
    win = s.settled("the menu of button 2 under the drag", lambda: menu_window(s, proc, toolbar))
    expect(abs(win["x"] - (button2[0] - 12)) <= 24, "the menu is not under button 2: %r" % win)
    screenshot(s, "drag-menu-open")

    # Down into the menu and back onto button 2, twice, with the button
    # held: the drag crosses from one window of the program into the other
    # and back, and its data is read from the source once.
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
    in_menu = (win["x"] + 40, item_y(win, 3, pitch))
    for _ in range(2):
        source.glide(button2, in_menu, steps=4)
        expect(source.answer_at(in_menu) == "1 copy", "the menu's answer: %r" % source.statuses())
        source.glide(in_menu, button2, steps=4)
        expect(source.answer_at(button2) == "1 copy", "button 2's answer: %r" % source.statuses())
        expect(menu_window(s, proc, toolbar) == win, "the menu of button 2 closed or moved under the drag")

    # Down into the menu, onto Bravo, which highlights under the drag.
    target = (win["x"] + 40, item_y(win, 2, pitch))
    plain = pixels(s, screenshot(s, "drag-plain"), win["x"] + win["w"] - 12, win["y"] + FRAME + 2, 1, 1)[0][0]
    source.glide(button2, target, steps=8)
    answer = source.answer_at(target, lambda: pixels(s, screenshot(s, "drag-over-item"), win["x"] + win["w"] - 12,
                                                     target[1], 1, 1)[0][0] != plain)
    expect(answer == "1 copy", "the menu's answer over Bravo: %r" % source.statuses())
    expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
    # Once for the whole drag: the program's windows got none of the
    # pointer's own events while the source held it.
    expect(source.reads() == ["text/uri-list"], "the drag's data read: %r" % source.reads())

    poll("the dropped file in the menu file", lambda: len(records(menu_file)) == 5)
    expect(titles(menu_file) == ["Tools", "Alpha", "notes", "Bravo", "Charlie"],
           "the menu's records: %r" % titles(menu_file))
    record = records(menu_file)[2]
    expect(record[50:310].decode().strip() == dropped and record[310:].decode().strip() == dropped,
           "the dropped record: %r" % record)
    expect(open(other_file, "rb").read() == other_before, "the other menu changed")
    screenshot(s, "drag-dropped")
    expect(proc.poll() is None, "the program ended")


def check_drag_rests_on_an_item_while_the_focus_moves(s):
    """A file dragged into button 2's menu rests on its second item, which
    highlights; the keyboard focus then moves to the toolbar, as the X
    server hands it over late after the toolbar asked for it while the drag
    crossed it, and back to the menu, whose tracking asks for it while the
    pointer is over it. The source sends no position while the pointer
    rests: the item stays highlighted all the same, and the drop lands in
    front of it. Twice."""
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    for round in range(2):
        path = make_files(os.path.join(s.home, "dropped-%d" % round), ["resting %d.txt" % round])[0]
        source = Source(s, [path])
        start = source.press(1)
        button2 = (button_x(toolbar, 2), STRIP_Y)
        source.glide(start, button2)
        source.answer_at(button2, lambda: menu_window(s, proc, toolbar))
        win = s.settled("the menu of button 2 under the drag", lambda: menu_window(s, proc, toolbar))
        before = titles(menu_file)
        pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / (len(before) - 1)
        bar_x, second = win["x"] + win["w"] - 12, (win["x"] + 40, item_y(win, 2, pitch))
        plain = pixels(s, screenshot(s, "resting-plain-%d" % round), bar_x, second[1], 1, 1)[0][0]

        def lit(name):
            return pixels(s, screenshot(s, name), bar_x, second[1], 1, 1)[0][0] != plain
        source.glide(button2, second, steps=6)
        answer = source.answer_at(second, lambda: lit("resting-over-item-%d" % round))
        expect(answer == "1 copy", "the menu's answer over %s: %r" % (before[2], source.statuses()))
        # The toolbar takes the focus, and the menu takes it back: the
        # program has met the focus change by then.
        menu_id, toolbar_id = int(win["id"], 16), int(toolbar["id"], 16)
        s.run(["xdotool", "windowfocus", "--sync", str(toolbar_id)], check=True)
        poll("the menu to take the focus back", lambda: s.focus() == menu_id)
        expect(lit("resting-after-focus-%d" % round), "the item under the resting drag went dark")
        expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
        title = "resting %d" % round
        wanted = before[:2] + [title] + before[2:]
        poll("%s in front of %s in the menu file" % (title, before[2]), lambda: titles(menu_file) == wanted)
        source.end()
        close_rebuilt_menu(s, proc, toolbar, win)
    expect(proc.poll() is None, "the program ended")


def drop_right_after_crossing_while_stopped(s, proc, toolbar, menu_file, source, let_go_stopped=False):
    """A drag from `source` opens button 2's menu and crosses from the button
    into the menu and back, twice, each time while the program is stopped
    (as busy as it may be while it builds a menu, or on a loaded machine):
    by the time it handles the drag's leave of the toolbar, the pointer is
    back over the toolbar, and by the time it handles the leave of the menu,
    the pointer is over the toolbar again too. Then, the program running,
    into the menu and back once more. Last, stopped again, the pointer goes
    straight down from the button onto the menu's first item and on to the
    second, and stands still: the source sends the menu one position, on
    the first item, and nothing more until the program answers it. Once the
    program, running again, has answered it (the item highlights), the
    button is let go, without a move in between; or, `let_go_stopped`, the
    button is let go there before the program runs again. The drop lands on
    the second item, answered as a copy; the drag's data is read once, at
    its first hover. Returns the menu window and the second item's title."""
    button2 = (button_x(toolbar, 2), STRIP_Y)
    start, win = open_by_drag(s, proc, toolbar, source)
    read = source.reads()
    items = titles(menu_file)[1:]
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / len(items)
    in_menu = (win["x"] + 40, item_y(win, len(items), pitch))
    for round in range(2):
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            source.glide(button2, in_menu, steps=4)
            source.glide(in_menu, button2, steps=4)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        # The source waits for the answers to what it sent meanwhile; a new
        # crossing has it send afresh.
        source.glide(button2, in_menu, steps=4)
        expect(source.answer_at(in_menu) == "1 copy", "the menu's answer: %r" % source.statuses())
        source.glide(in_menu, button2, steps=4)
        expect(source.answer_at(button2) == "1 copy", "button 2's answer: %r" % source.statuses())
        expect(menu_window(s, proc, toolbar) == win, "the menu of button 2 closed or moved under the drag")
    # The highlight bar's colour right of the first item's caption, as the
    # drag has left it (no item highlighted).
    bar_x, first_y = win["x"] + win["w"] - 12, item_y(win, 1, pitch)
    plain = pixels(s, screenshot(s, "lagging-plain"), bar_x, first_y, 1, 1)[0][0]
    second = (button2[0], item_y(win, 2, pitch))
    before = (len(source.sent()), len(source.statuses()))
    os.kill(proc.pid, signal.SIGSTOP)
    try:
        source.move((button2[0], (button2[1] + win["y"]) // 2))
        source.move((button2[0], first_y))
        source.move(second)
        if let_go_stopped:
            s.run(["xdotool", "mouseup", "1"], check=True)
    finally:
        os.kill(proc.pid, signal.SIGCONT)
    if let_go_stopped:
        ended = poll("the drag to end", lambda: report_lines(source.report, "result"))
        expect(ended == ["copy"], "the drag ended in %r (answers %r)" % (ended, source.statuses()))
    else:
        # The source sends a position for the first move it sees into the
        # menu: the first item's, or, where it took the moves together (its
        # toolkit does, when it lags too), the second's.
        def answered():
            shot = screenshot(s, "lagging-come-in")
            return any(pixels(s, shot, bar_x, y, 1, 1)[0][0] != plain for y in (first_y, second[1]))
        try:
            poll("the menu to highlight the item where the drag came in", answered)
        except CheckFailed:
            raise CheckFailed(stalled(source, before, win)) from None
        expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
    finished = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
    expect(finished == ["1 copy"], "the drop was answered %r" % finished)
    expect(source.reads() == read, "the drag's data read: %r, at its first hover %r" % (source.reads(), read))
    source.end()
    return win, items[1]


def stalled(source, before, win):
    """Which side stalled when the menu highlighted no item after the
    program ran again: the source, which sent the menu no position since
    the program was stopped (`before`: how many messages it had sent and
    answers it had had then), or the program, which got one and showed
    nothing."""
    sent, answers = source.sent()[before[0]:], source.statuses()[before[1]:]
    menu = int(win["id"], 16)
    into_menu = [line for line in sent if line.startswith("position ") and int(line.split()[-1], 16) == menu]
    if not into_menu:
        return ("the source stalled: since the program was stopped it sent the menu window (0x%x) no position, "
                "only %r (answers since: %r)" % (menu, sent, answers))
    return ("the program stalled: since it was stopped the source sent %r, into the menu window (0x%x) %r, "
            "and after it ran again no item was highlighted (answers since: %r)" % (sent, menu, into_menu, answers))


def drop_file_after_lag(s, proc, toolbar, menu_file, path, let_go_stopped, close_stopped=False):
    before = titles(menu_file)
    win, target = drop_right_after_crossing_while_stopped(s, proc, toolbar, menu_file, Source(s, [path]),
                                                        let_go_stopped)
    title = os.path.splitext(os.path.basename(path))[0]
    wanted = before[:before.index(target)] + [title] + before[before.index(target):]
    poll("%s in front of %s in the menu file" % (title, target), lambda: titles(menu_file) == wanted)
    added = records(menu_file)[wanted.index(title)]
    expect(added[310:].decode().strip() == path, "the dropped record: %r" % added)
    close_rebuilt_menu(s, proc, toolbar, win, close_stopped)


def drop_link_after_lag(s, proc, toolbar, menu_file, page, address, let_go_stopped):
    before = titles(menu_file)
    source = Source(s, [page + " - Browser", "text/x-moz-url", address + "\nOther title"], page + " - Browser",
                    ("e2e", "kv_link_source"))
    win, target = drop_right_after_crossing_while_stopped(s, proc, toolbar, menu_file, source, let_go_stopped)
    dialog = poll("the Web Link dialog", lambda: next(iter(s.korvane_windows(proc, "Create Web Link")), None))
    s.activate(dialog["id"])
    s.send_keys(dialog["id"], "Return")
    wanted = before[:before.index(target)] + [page] + before[before.index(target):]
    poll("the link %s in front of %s in the menu file" % (page, target), lambda: titles(menu_file) == wanted)
    link = records(menu_file)[wanted.index(page)]
    expect(link[310:].decode().strip() == address, "the link's address: %r" % link[310:])
    poll("the dialog to close", lambda: not s.korvane_windows(proc, "Create Web Link"))
    # The dialog's OK shows the menu again, built with the link, and it
    # takes the keyboard: Esc closes it.
    again = poll("the menu built again with the link",
                 lambda: next((w for w in [menu_window(s, proc, toolbar)] if w and w["h"] > win["h"]), None))
    s.hold_focus(again["id"])
    s.run(["xdotool", "key", "Escape"], check=True)
    poll("Esc to close the menu", lambda: menu_window(s, proc, toolbar) is None)


def lagging_drops(s, let_go_stopped, between=None):
    """A file (with a blank in its name) and a web link dropped into button
    2's menu after a crossing the program was stopped for, twice; between
    the two rounds, `between(proc, toolbar)` may change the toolbar and
    returns it as it stands then. The menu rebuilt with the second file is
    closed by a click on its button that the program, stopped, hears of
    only after the pointer has come back onto the button."""
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    first, second = make_files(os.path.join(s.home, "dropped"), ["first file.txt", "second file.txt"])
    drop_file_after_lag(s, proc, toolbar, menu_file, first, let_go_stopped)
    drop_link_after_lag(s, proc, toolbar, menu_file, "Lag Page", "https://example.org/lag-page.html",
                        let_go_stopped)
    if between:
        toolbar = between(proc, toolbar)
    drop_file_after_lag(s, proc, toolbar, menu_file, second, let_go_stopped, close_stopped=True)
    drop_link_after_lag(s, proc, toolbar, menu_file, "Other Page", "https://example.org/other-page.html",
                        let_go_stopped)
    expect(titles(menu_file) == ["Tools", "Alpha", "Other Page", "second file", "Lag Page", "first file", "Bravo",
                                 "Charlie"], "the menu's records: %r" % titles(menu_file))
    expect(proc.poll() is None, "the program ended")


def check_drag_read_once_while_the_program_lags(s):
    """Files (with blanks in their names) and web links dragged into button
    2's menu while the program lags, each dropped right after a crossing the
    program was stopped for; twice, the second time after Full Screen and
    back to Normal, where the band window comes and goes and the toolbar is
    laid out twice."""
    def full_screen_and_back(proc, toolbar):
        def toolbar_where(wide):
            return lambda: next((t for t in [s.toolbar(proc)] if t and (t["w"] == SCREEN_W) == wide), None)
        main_menu(s, proc, toolbar, "f")
        poll("the full-screen band", lambda: workarea_top(s) == BAND)
        main_menu(s, proc, s.settled("the full-screen toolbar", toolbar_where(True)), "n")
        poll("the band given back", lambda: workarea_top(s) == 0)
        return s.settled("the toolbar back in normal mode", toolbar_where(False))
    lagging_drops(s, False, full_screen_and_back)


def check_drop_let_go_while_the_program_is_stopped(s):
    """As above, but the button is let go over the menu's second item while
    the program is still stopped: the source has sent the menu its entry and
    no position, and lets the pointer go before the program hears of either.
    Files with blanks in their names and web links, twice each: each lands
    in front of the item it was let go on, its data read once."""
    lagging_drops(s, True)


def strip_buttons(s):
    """The single buttons as their files hold them, in strip order: (title, command)."""
    folder = s.path("Menus")
    names = sorted(n for n in os.listdir(folder) if n.upper().endswith(".BTN"))
    return [(r[:50].decode("utf-8").strip(), r[310:].decode("utf-8").strip())
            for r in (records(os.path.join(folder, n))[0] for n in names)]


def strip_drop_after_lag(s, proc, toolbar, source, target):
    """A drag from `source` rests on menu button 2 until its menu opens.
    The program stopped, the pointer moves a pixel (the source sends that
    position and waits for its answer) and on onto `target` on the
    single-button strip, in the same window. Once the program, running
    again, has answered what the source sent meanwhile (over the menu
    buttons), the button is let go on `target` without a move in between:
    the drop is answered as a copy."""
    button2 = (button_x(toolbar, 2), STRIP_Y)
    open_by_drag(s, proc, toolbar, source)
    seen = len(source.statuses())
    os.kill(proc.pid, signal.SIGSTOP)
    try:
        source.move((button2[0], button2[1] + 1))
        source.move(target)
    finally:
        os.kill(proc.pid, signal.SIGCONT)
    answered = poll("the answer to what the source sent while the program was stopped",
                    lambda: source.statuses()[seen:])
    expect(answered[-1] == "1 copy", "the answers after the stop: %r" % answered)
    expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
    finished = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
    expect(finished == ["1 copy"], "the drop was answered %r (answers before: %r)" % (finished, source.statuses()))
    source.end()


def check_drop_on_the_single_buttons_while_the_program_lags(s):
    """Files (names with blanks, quotes, $ and %) and web links dragged
    from menu button 2, whose menu opened under the drag, onto the
    single-button strip of the same window while the program lags: in
    front of the first single button and after the last, twice each. Each
    lands where it was let go, answered as a copy."""
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    before = strip_buttons(s)
    expect(len(before) == 2, "the single buttons at the start: %r" % before)
    names = ["front \"one\" $HOME.txt", "front 100% it's.txt", "last $1 \"two\".txt", "last 50% 'three'.txt"]
    files = make_files(os.path.join(s.home, "dropped"), names)
    links = ["https://example.org/front-%d?q=%%24x%%20y&n='$1'" % n for n in (1, 2)] + \
            ["https://example.org/last-%d?q=%%25&n=%%22$2%%22" % n for n in (1, 2)]
    rows = [("file", files[0], "front"), ("file", files[1], "front"), ("file", files[2], "last"),
            ("file", files[3], "last"), ("link", links[0], "front"), ("link", links[1], "front"),
            ("link", links[2], "last"), ("link", links[3], "last")]
    for kind, what, where in rows:
        toolbar = s.toolbar(proc)
        count = len(strip_buttons(s))
        target = (e2e_singles.single_button_middle(toolbar, 1) if where == "front"
                  else (e2e_singles.single_button_middle(toolbar, count)[0] + 8 + 2, STRIP_Y))
        if kind == "file":
            source = Source(s, [what])
        else:
            source = Source(s, ["Lag Page - Browser", "text/x-moz-url", what + "\nOther title"], "Lag Page - Browser",
                            ("e2e", "kv_link_source"))
        strip_drop_after_lag(s, proc, toolbar, source, target)
        if kind == "link":
            dialog = poll("the Web Link dialog", lambda: next(iter(s.korvane_windows(proc, "Create Web Link")), None))
            s.activate(dialog["id"])
            s.send_keys(dialog["id"], "Return")
        poll("the %s as single button %d" % (kind, count + 1), lambda: len(strip_buttons(s)) == count + 1)
        poll("the dialog to close", lambda: not s.korvane_windows(proc, "Create Web Link"))
        # The next round aims at the toolbar as shown with the new button.
        poll("the toolbar with %d single buttons shown" % (count + 1),
             lambda: (lambda t: t and t["w"] == toolbar["w"] + 18)(s.toolbar(proc)))
    dropped = [(os.path.splitext(os.path.basename(f))[0], f) for f in files]
    linked = [("Lag Page", link) for link in links]
    expect(strip_buttons(s) == [linked[1], linked[0], dropped[1], dropped[0]] + before +
           [dropped[2], dropped[3], linked[2], linked[3]], "the single buttons: %r" % strip_buttons(s))
    expect(proc.poll() is None, "the program ended")


def check_drop_after_a_drag_cancelled_while_crossing(s):
    """A drag of one file opens button 2's menu and is cancelled (Escape,
    the button still held) while the program is busy (stopped): by the time
    it hears of the drag's leave of the toolbar, the pointer is over the
    menu, where the drag seems to go on, but no entry or drop follows. The
    next drag, of another file, comes in the same data object; dropped on
    button 2 it adds its own file, not the cancelled drag's. Twice."""
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    button2 = (button_x(toolbar, 2), STRIP_Y)
    for round in range(2):
        cancelled, dropped = make_files(os.path.join(s.home, "dropped"),
                                        ["cancelled%d.txt" % round, "dropped%d.txt" % round])
        source = Source(s, [cancelled])
        start, win = open_by_drag(s, proc, toolbar, source)
        pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 3
        in_menu = (win["x"] + 40, item_y(win, 2, pitch))
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            s.run(["xdotool", "key", "--window", str(source.win["id"]), "Escape"], check=True)
            ended = poll("the cancelled drag to end", lambda: report_lines(source.report, "result"))
            expect(ended == ["none"], "the first drag ended in %r" % ended)
            source.move(in_menu)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        screenshot(s, "cancelled-over-menu-%d" % round)
        # The button let go off the program's windows, where the drag began.
        source.move(start)
        s.run(["xdotool", "mouseup", "1"], check=True)
        expect(len(records(menu_file)) == 4 + round, "the cancelled drag added an item")
        source.end()

        next_source = Source(s, [dropped])
        drop_on(s, next_source, button2, screenshot_name="drop-after-cancel-%d" % round)
        poll("the dropped item in the menu file", lambda: len(records(menu_file)) == 5 + round)
        added = records(menu_file)[-1][310:].decode("utf-8").strip()
        expect(added == dropped, "the drop after the cancelled drag added %r" % added)
        next_source.end()
    expect(proc.poll() is None, "the program ended")


def check_drop_link_titled_from_desktop(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", [("Alpha", "", "/bin/true")])})
    menu_file = s.path("Menus", "BMENU001.MNU")
    # A browser's window somewhere on the desktop: its caption is the page
    # title, a hyphen and the browser's name.
    browser = subprocess.Popen(["xterm", "-T", "Page - Browser", "-geometry", "40x5+400+200"], env=s.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(browser)
    poll("the browser window", lambda: any(w["title"] == "Page - Browser" for w in s.windows()))
    # The link comes from a dialog: an owned window, whose caption (even
    # with a hyphen) is no page title.
    address = "https://example.org/page"
    source = Source(s, ["Save - Dialog", "text/x-moz-url", address + "\nOther title"], "Save - Dialog",
                    ("e2e", "kv_link_source"), before=("--owned",))
    poll("the source's owner", lambda: any(w["title"] == "kv link owner" for w in s.windows()))
    start = source.press(1)
    target = (button_x(toolbar, 2), STRIP_Y)
    source.glide(start, target)
    answer = source.answer_at(target, lambda: menu_window(s, proc, toolbar))
    screenshot(s, "link-hover")
    expect(answer == "1 copy", "the toolbar's answer: %r" % source.statuses())
    expect(source.release(1) == "copy", "the drag ended in %r" % source.statuses())
    accept_link(s, proc, menu_file, address, "Page")


def check_drop_rests_on_an_item_after_a_lag(s):
    """A file dragged onto menu button 2 opens its menu. The program stopped,
    the pointer goes down into the menu in six moves over 0.3 s, onto its
    first item, and the program runs again half a second later: the source
    sent the toolbar one position on the way and the menu its entry and one
    position, at its top edge, where nothing takes a drop; then it waits for
    the answers and, the pointer resting, sends nothing more. The answer is
    for where the drag is: the first item highlights, the drag is answered
    as a copy, and let go there the file lands in front of the first item.
    Twice at each of two paces: let go as soon as the item is lit, and let
    go after resting 1.5 s, whatever the program has answered by then. The
    rebuilt menu closes at a click on its button, the second time of each
    pace with the pointer come back onto the button while the program was
    stopped."""
    items = [("Alpha", "", "/bin/true"), ("Bravo", "", "/bin/true"), ("Charlie", "", "/bin/true")]
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    button2 = (button_x(toolbar, 2), STRIP_Y)
    for round, look in enumerate((True, True, False, False)):
        path = make_files(os.path.join(s.home, "dropped-%d" % round), ["rested %d.txt" % round])[0]
        source = Source(s, [path])
        start, win = open_by_drag(s, proc, toolbar, source)
        before = titles(menu_file)
        pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / (len(before) - 1)
        bar_x, first = win["x"] + win["w"] - 12, (button2[0], item_y(win, 1, pitch))
        plain = pixels(s, screenshot(s, "rest-plain-%d" % round), bar_x, first[1], 1, 1)[0][0]
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            # On the toolbar, on the menu's top edge, and on down to the
            # first item.
            for y in (win["y"] - 2, win["y"], win["y"] + 1, (win["y"] + first[1]) // 2, first[1] - 1, first[1]):
                source.move((button2[0], y))
                time.sleep(0.05)
            time.sleep(0.5)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        if look:
            poll("the first item to highlight under the resting drag",
                 lambda: pixels(s, screenshot(s, "rest-lit-%d" % round), bar_x, first[1], 1, 1)[0][0] != plain)
        else:
            time.sleep(1.5)
        expect(source.release(1) == "copy", "the drag ended in %r (answers %r)" % (
            report_lines(source.report, "result"), source.statuses()))
        title = "rested %d" % round
        wanted = before[:1] + [title] + before[1:]
        poll("%s in front of %s in the menu file" % (title, before[1]), lambda: titles(menu_file) == wanted)
        source.end()
        close_rebuilt_menu(s, proc, toolbar, win, stopped=round % 2 == 1)
    expect(proc.poll() is None, "the program ended")


def check_drop_rests_on_a_single_button_after_a_lag(s):
    """A file dragged onto menu button 2 opens its menu. The program stopped,
    the pointer goes left onto the main menu's button, where nothing takes a
    drop (the source sends that position and waits for its answer), and on
    right onto the first single button, where it rests; the program runs
    again half a second later. The answer is for where the drag is, and let
    go there the file becomes the first single button. Twice at each of two
    paces: let go right away, and after resting 1.5 s."""
    import e2e_singles
    proc, toolbar, _ = e2e_singles.restart_with(s, single_click=False)
    button1, button2 = (button_x(toolbar, 1), STRIP_Y), (button_x(toolbar, 2), STRIP_Y)
    for round, rest in enumerate((0, 0, 1.5, 1.5)):
        toolbar = s.toolbar(proc)
        before = strip_buttons(s)
        path = make_files(os.path.join(s.home, "dropped-%d" % round), ["single %d.txt" % round])[0]
        source = Source(s, [path])
        open_by_drag(s, proc, toolbar, source)
        target = e2e_singles.single_button_middle(toolbar, 1)
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            for x in (button1[0], button1[0] - 1, button2[0], target[0] - 8, target[0] - 1, target[0]):
                source.move((x, STRIP_Y))
                time.sleep(0.05)
            time.sleep(0.5)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        time.sleep(rest)
        expect(source.release(1) == "copy", "the drag ended in %r (answers %r)" % (
            report_lines(source.report, "result"), source.statuses()))
        poll("the file as the first single button", lambda: strip_buttons(s) == [("single %d" % round, path)] + before)
        source.end()
        poll("the toolbar with the new single button shown",
             lambda: (lambda t: t and t["w"] == toolbar["w"] + 18)(s.toolbar(proc)))
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "drag_opens_menu_drop_on_item": check_drag_opens_menu_drop_on_item,
    "drag_read_once_while_the_program_lags": check_drag_read_once_while_the_program_lags,
    "drag_rests_on_an_item_while_the_focus_moves": check_drag_rests_on_an_item_while_the_focus_moves,
    "drop_let_go_while_the_program_is_stopped": check_drop_let_go_while_the_program_is_stopped,
    "drop_after_a_drag_cancelled_while_crossing": check_drop_after_a_drag_cancelled_while_crossing,
    "drop_link_titled_from_desktop": check_drop_link_titled_from_desktop,
    "drop_on_the_single_buttons_while_the_program_lags": check_drop_on_the_single_buttons_while_the_program_lags,
    "drop_rests_on_an_item_after_a_lag": check_drop_rests_on_an_item_after_a_lag,
    "drop_rests_on_a_single_button_after_a_lag": check_drop_rests_on_a_single_button_after_a_lag,
}
