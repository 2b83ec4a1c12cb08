# checks: right_drop_opens_with_single_button right_drop_opens_with_menu_item drop_move_or_link_only_refused drop_unreadable_name_refused drop_refused_with_a_box_answered_as_refused drop_answered_refused_where_nothing_takes_it first_drag_across_a_window_while_the_program_is_held
"""Drops from another program by the button that carries them and the
actions the source offers, on the real program: a file carried with the
right button onto a single button, or onto an item of a menu, is opened
with that button's or item's program and added nowhere; a file list whose
source offers only a move, or only a link, is refused and its file stays;
the source is never told that a file was moved; a dropped file whose name
cannot be read as text is left out with a box that names it; a drop that a
box refuses is answered as refused; where nothing takes a drop, the drag
is answered as refused while it hovers there too, also for the first drag
of a program that is held while the drag crosses its windows.

The drag source reports every answer of the drop target (XdndStatus) and
the drag's end to a file, so each step waits for the exact answer."""

import os
import signal

from korvane_e2e import CheckFailed, expect, expect_ended, first_start_then_no_menus, poll
from e2e_drops import Source, records, report_lines
from e2e_menus import (FRAME, STRIP_Y, arguments_recorder, button_x, item_y, log_lines, menu_window, pixels,
                       record, screenshot)
from e2e_singles import single_button_middle


def start_with_openers(s):
    """A first start with no sample entries, ended; then a start with one
    menu button whose menu holds "Viewer" and "Other", and two single
    buttons "Opener" and "Other", each starting a program of the sandboxed
    home that logs its name and its arguments. Returns the process, the
    toolbar, the log's path and the menu folder."""
    log = os.path.join(s.home, "started.log")
    menus = first_start_then_no_menus(s)
    other = arguments_recorder(s, "kvother", log)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(record("Tools") + record("Viewer", "", arguments_recorder(s, "kvitem", log)) +
                record("Other", "", other))
    with open(os.path.join(menus, "BMENU001.BTN"), "wb") as f:
        f.write(record("Opener", "", arguments_recorder(s, "kvbutton", log)))
    with open(os.path.join(menus, "BMENU002.BTN"), "wb") as f:
        f.write(record("Other", "", other))
    proc = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    expect(s.message_box(proc) is None, "the start asks a question")
    return proc, toolbar, log, menus


def menu_files(menus):
    """Every menu file with its bytes."""
    return {n: open(os.path.join(menus, n), "rb").read() for n in sorted(os.listdir(menus))
            if n.upper().endswith((".MNU", ".BTN"))}


def make_file(s, name):
    folder = os.path.join(s.home, "dropped").encode()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name if isinstance(name, bytes) else name.encode())
    with open(path, "wb") as f:
        f.write(b"x\n")
    return path


def expect_opened_with(s, proc, source, answer, log, program, dropped, menus, before):
    """A right-button drag whose target answered `answer` at the drop's
    place: taken as a copy, released, the file opened by `program` alone,
    the source never told of a move, the file in place, no menu file
    changed, no box."""
    expect(answer == "1 copy", "the target's answer: %r" % report_lines(source.report, "status"))
    expect(source.release(3) == "copy", "the drag ended in %r" % report_lines(source.report, "result"))
    poll("%s to open the file" % program, lambda: log_lines(log))
    expect(log_lines(log) == [program, "[%s]" % dropped.decode()], "started: %r" % log_lines(log))
    source.never_told_moved()
    expect(os.path.exists(dropped), "the dropped file is gone")
    expect(menu_files(menus) == before, "a menu file changed")
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")


def check_right_drop_opens_with_single_button(s):
    proc, toolbar, log, menus = start_with_openers(s)
    before = menu_files(menus)
    dropped = make_file(s, "notes.txt")
    # The source asks for a move first, as a file manager does.
    source = Source(s, ["--button", "right", "--actions", "move,copy", dropped])
    start = source.press(3)
    target = single_button_middle(toolbar, 1)
    source.glide(start, target)
    answer = source.answer_at(target)
    screenshot(s, "right-drag-over-button")
    expect_opened_with(s, proc, source, answer, log, "kvbutton", dropped, menus, before)


def check_right_drop_opens_with_menu_item(s):
    proc, toolbar, log, menus = start_with_openers(s)
    before = menu_files(menus)
    dropped = make_file(s, "report.txt")
    source = Source(s, ["--button", "right", "--actions", "copy", dropped])
    start = source.press(3)
    # Over menu button 2 its menu opens under the drag.
    button2 = (button_x(toolbar, 2), STRIP_Y)
    source.glide(start, button2)
    source.answer_at(button2, lambda: menu_window(s, proc, toolbar))
    win = s.settled("the menu of button 2 under the drag", lambda: menu_window(s, proc, toolbar))
    # Down into the menu, onto "Viewer", which highlights under the drag.
    pitch = ((win["h"] - 2 * FRAME) * 15 - 300) / 2
    target = (win["x"] + 40, item_y(win, 1, pitch))
    bar_x = win["x"] + win["w"] - 12
    plain = pixels(s, screenshot(s, "right-drag-menu"), bar_x, item_y(win, 2, pitch), 1, 1)[0][0]
    source.glide(button2, target, steps=6)
    answer = source.answer_at(target, lambda: pixels(s, screenshot(s, "right-drag-over-item"), bar_x, target[1],
                                                     1, 1)[0][0] != plain)
    expect_opened_with(s, proc, source, answer, log, "kvitem", dropped, menus, before)


def check_drop_move_or_link_only_refused(s):
    proc, toolbar, log, menus = start_with_openers(s)
    before = menu_files(menus)
    cases = [("move", single_button_middle(toolbar, 1)), ("link", single_button_middle(toolbar, 2)),
             ("move", (button_x(toolbar, 2), STRIP_Y)), ("link", (button_x(toolbar, 2), STRIP_Y))]
    for n, (action, target) in enumerate(cases):
        dropped = make_file(s, "only-%s-%d.txt" % (action, n))
        source = Source(s, ["--actions", action, dropped])
        start = source.press(1)
        source.glide(start, target)
        answer = source.answer_at(target)
        screenshot(s, "%s-only-over-%d" % (action, n))
        expect(answer == "0 none", "%s only at %r: answered %r" % (action, target, answer))
        expect(source.release(1) == "none", "the drag ended in %r" % report_lines(source.report, "result"))
        source.never_told_moved()
        expect(os.path.exists(dropped), "the %s-only file is gone" % action)
        source.proc.terminate()
        source.proc.wait()
    expect(menu_files(menus) == before, "a menu file changed")
    expect(log_lines(log) == [], "started: %r" % log_lines(log))
    expect(menu_window(s, proc, toolbar) is None, "a menu opened under a refused drag")
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")


def check_drop_unreadable_name_refused(s):
    """A readable file and one whose name is no text (Latin-1 bytes) dropped
    on menu button 2: the readable one is added at the end of its menu, the
    other is named in a box (see the screenshot) and added nowhere."""
    proc, toolbar, log, menus = start_with_openers(s)
    menu_file = os.path.join(menus, "BMENU001.MNU")
    before = open(menu_file, "rb").read()
    good = make_file(s, "good.txt")
    odd = make_file(s, b"caf\xe9.txt")
    source = Source(s, [good, odd])
    start = source.press(1)
    target = (button_x(toolbar, 2), STRIP_Y)
    source.glide(start, target)
    expect(source.answer_at(target) == "1 copy", "the answer: %r" % report_lines(source.report, "status"))
    expect(source.release(1) == "copy", "the drag ended in %r" % report_lines(source.report, "result"))
    poll("the box naming the file", lambda: s.message_box(proc))
    screenshot(s, "unreadable-name-box")
    s.answer(proc, "Return")
    poll("the readable file in the menu file", lambda: len(records(menu_file)) == 4)
    data = open(menu_file, "rb").read()
    expect(data[:len(before)] == before, "the items before the drop changed")
    added = records(menu_file)[3]
    expect(added[310:].rstrip(b" ") == good, "the added item: %r" % added)
    expect(odd not in data, "the unreadable name was stored")
    if s.message_box(proc) is not None:
        raise CheckFailed("a second box")
    expect(proc.poll() is None, "the program ended")


def refused_with_a_box(s, proc, source, target, what):
    """A left-button drag from `source` onto `target`, taken as a copy while
    it hovers, let go there: the drop is answered as refused, and its box
    comes (answered with Return)."""
    start = source.press(1)
    source.glide(start, target)
    expect(source.answer_at(target) == "1 copy", "%s: the answer while hovering: %r" % (what, source.statuses()))
    source.release(1)
    finished = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
    expect(finished == ["0 none"], "%s: the drop was answered %r" % (what, finished))
    poll("the box of %s" % what, lambda: s.message_box(proc))
    screenshot(s, "refused-box")
    s.answer(proc, "Return")
    source.never_told_moved()
    source.end()


def check_drop_refused_with_a_box_answered_as_refused(s):
    """Files (names with blanks, quotes, $ and %) and web links dropped
    while Customize is open, on menu button 2 and on single button 1, and
    on the strip of 999 single buttons, where no name is left for one more:
    each time the box comes, no menu file changes, and the source is
    answered with a refusal, never as a copy. Twice each."""
    menus = first_start_then_no_menus(s)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(record("Tools") + record("Item", "", "/bin/true"))
    with open(os.path.join(menus, "BMENU001.BTN"), "wb") as f:
        f.write(record("First", "", "/bin/true"))
    proc = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    before = menu_files(menus)
    files = [make_file(s, name) for name in ("a \"quoted\" $HOME.txt", "b 100% it's.txt")]
    link = ["Page - Browser", "text/x-moz-url", "https://example.org/a%20b?q='$1'\nPage"]

    from e2e_customize import customize_window, open_customize
    open_customize(s, proc, toolbar)
    # Where the window manager has placed it: it maps the window first and
    # moves it into its frame after.
    win = s.settled("the Customize window", lambda: customize_window(s, proc))
    for round in range(2):
        for what, target in (("menu button 2", (button_x(toolbar, 2), STRIP_Y)),
                             ("single button 1", single_button_middle(toolbar, 1))):
            refused_with_a_box(s, proc, Source(s, [files[round]]), target, "a file on %s, Customize open" % what)
            refused_with_a_box(s, proc, Source(s, link, "Page - Browser", ("e2e", "kv_link_source")), target,
                               "a link on %s, Customize open" % what)
    expect(menu_files(menus) == before, "a menu file changed")
    now = customize_window(s, proc)
    expect(now == win, "the Customize window went or moved: %r, was %r" % (now, win))

    # 999 single buttons, the program started again on them (Customize,
    # unchanged, asks nothing at the exit): the names hold three digits,
    # and a drop after the last would make the 1000th.
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    for n in range(2, 1000):
        with open(os.path.join(menus, "BMENU%03d.BTN" % n), "wb") as f:
            f.write(record("B%d" % n, "", "/bin/true"))
    before = menu_files(menus)
    proc = s.start_korvane()
    # The start reads and draws every button: waited for while it is at work.
    toolbar = poll("the toolbar", lambda: s.toolbar(proc), busy=lambda: s.activity(proc))
    poll("the start to finish", lambda: s.minimize_window(proc), busy=lambda: s.activity(proc))
    screenshot(s, "999-single-buttons")
    # The strip reaches far past the screen's right edge: in front of its
    # first buttons.
    for round in range(2):
        target = single_button_middle(toolbar, 1 + round)
        refused_with_a_box(s, proc, Source(s, [files[round]]), target,
                           "a file in front of single button %d of 999" % (1 + round))
        refused_with_a_box(s, proc, Source(s, link, "Page - Browser", ("e2e", "kv_link_source")), target,
                           "a link in front of single button %d of 999" % (1 + round))
    expect(menu_files(menus) == before, "a menu file changed")
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")


def check_drop_answered_refused_where_nothing_takes_it(s):
    """Where nothing would take a drop, the drag is told so while it hovers
    (the no-drop pointer), as at the drop, and its moves go on being
    answered: a file over the main menu's button, on over menu button 2
    (taken there), back over the main menu's button and let go there; a
    file carried with the right button over menu button 2 and let go
    there. Twice each: no menu file changes, nothing starts, no box, the
    source is never told of a copy."""
    proc, toolbar, log, menus = start_with_openers(s)
    before = menu_files(menus)
    main_button = (button_x(toolbar, 1), STRIP_Y)
    button2 = (button_x(toolbar, 2), STRIP_Y)
    for round in range(2):
        source = Source(s, [make_file(s, "left-%d.txt" % round)])
        start = source.press(1)
        source.glide(start, main_button)
        expect(source.answer_at(main_button) == "0 none", "over the main menu's button: %r" % source.statuses())
        source.glide(main_button, button2, steps=6)
        expect(source.answer_at(button2) == "1 copy", "over menu button 2: %r" % source.statuses())
        source.glide(button2, main_button, steps=6)
        expect(source.answer_at(main_button) == "0 none", "back over the main menu's button: %r" % source.statuses())
        screenshot(s, "hover-main-button-%d" % round)
        expect(source.release(1) == "none", "the drag ended in %r" % report_lines(source.report, "result"))
        source.never_told_moved()
        source.end()

        source = Source(s, ["--button", "right", "--actions", "copy", make_file(s, "right-%d.txt" % round)])
        start = source.press(3)
        source.glide(start, button2)
        expect(source.answer_at(button2) == "0 none", "the right button over menu button 2: %r" % source.statuses())
        screenshot(s, "right-hover-menu-button-%d" % round)
        expect(source.release(3) == "none", "the drag ended in %r" % report_lines(source.report, "result"))
        source.never_told_moved()
        source.end()
    expect(menu_files(menus) == before, "a menu file changed")
    expect(log_lines(log) == [], "started: %r" % log_lines(log))
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")


def check_first_drag_across_a_window_while_the_program_is_held(s):
    """The first drag a program meets, met while it is held: with the
    program stopped, a web link is carried from another program across
    the Customize window onto menu button 2, so that the drag's messages to
    both windows wait together. Running again, the program answers the
    toolbar's place as it answers it at rest, as a copy (Customize is open:
    a box says why the drop is not taken), and the drop is answered as
    refused with its box. Twice, each time in a program started afresh."""
    menus = first_start_then_no_menus(s)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(record("Tools") + record("Item", "", "/bin/true"))
    before = menu_files(menus)
    link = ["Page - Browser", "text/x-moz-url", "https://example.org/held\nPage"]

    from e2e_customize import customize_window, open_customize
    for turn in range(2):
        proc = s.start_korvane()
        toolbar = poll("the toolbar", lambda: s.toolbar(proc))
        poll("the start to finish", lambda: s.minimize_window(proc))
        open_customize(s, proc, toolbar)
        win = s.settled("the Customize window", lambda: customize_window(s, proc))
        source = Source(s, link, "Page - Browser", ("e2e", "kv_link_source"))
        start = source.press(1)
        across = (win["x"] + win["w"] // 2, win["y"] + win["h"] // 2)
        target = (button_x(toolbar, 2), STRIP_Y)
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            source.glide(start, across)
            source.glide(across, target)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        expect("enter to %s" % win["id"] in source.sent(), "the drag did not cross Customize: %r" % source.sent())
        answer = source.answer_at(target)
        expect(answer == "1 copy", "turn %d: the answer while hovering: %r" % (turn + 1, source.statuses()))
        source.release(1)
        finished = poll("the answer to the drop", lambda: report_lines(source.report, "finished"))
        expect(finished == ["0 none"], "turn %d: the drop was answered %r" % (turn + 1, finished))
        s.answer(proc, "Return")
        source.end()
        expect(menu_files(menus) == before, "a menu file changed")
        s.send_delete_window(s.minimize_window(proc)["id"])
        expect_ended(proc, "the program")


CHECKS = {
    "right_drop_opens_with_single_button": check_right_drop_opens_with_single_button,
    "right_drop_opens_with_menu_item": check_right_drop_opens_with_menu_item,
    "drop_move_or_link_only_refused": check_drop_move_or_link_only_refused,
    "drop_unreadable_name_refused": check_drop_unreadable_name_refused,
    "drop_refused_with_a_box_answered_as_refused": check_drop_refused_with_a_box_answered_as_refused,
    "drop_answered_refused_where_nothing_takes_it": check_drop_answered_refused_where_nothing_takes_it,
    "first_drag_across_a_window_while_the_program_is_held":
        check_first_drag_across_a_window_while_the_program_is_held,
}
