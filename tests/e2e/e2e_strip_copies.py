# checks: strip_two_copies
"""Two copies of the program on one program folder, each on a display of
its own, arrange the same single buttons.

strip_two_copies: the copy on the second display moves Run to the end of
the strip (Marker, Third, Run); the first copy, whose strip still shows
Run, Marker, Third, moves its second button to the end too. Its strip is
older than the files, so it writes nothing, says so in one box and shows
the buttons as they are; the same move of its first button then goes
through on that strip, twice in a row. The second copy's strip is then the
older one, and it is told in its turn."""

import os

from korvane_e2e import Session, expect, first_start_then_no_menus, poll, spawn
from e2e_drops import titles
from e2e_itemdrag import carry
from e2e_menus import write_menu
from e2e_singles import record, single_button_middle


def start_on(session, prog):
    """The program folder's korvane started on `session`'s display."""
    log = open(os.path.join(session.root, "korvane-%d.log" % len(session.korvane)), "w")
    proc = spawn([os.path.join(prog, "korvane")], env=session.env, cwd=session.root, stdout=log,
                 stderr=log)
    log.close()
    session.korvane.append(proc)
    poll("the toolbar on " + session.display, lambda: session.toolbar(proc))
    poll("the start to finish on " + session.display, lambda: session.minimize_window(proc))
    expect(session.message_box(proc) is None, "the start on %s asks a question" % session.display)
    return proc, session.toolbar(proc)


def buttons(menus):
    names = sorted(n for n in os.listdir(menus) if n.upper().endswith(".BTN"))
    return [titles(os.path.join(menus, n))[0] for n in names]


def to_the_end(session, toolbar, n):
    """Button n carried with Ctrl into the strip's left margin, where no
    button is: it goes after the last one."""
    at = single_button_middle(toolbar, n)
    margin = single_button_middle(toolbar, 1)
    session.move_pointer(*at)
    carry(session, [at, (margin[0] - 10, margin[1])])


def told_once(session, proc, what):
    """The one box of a refused write, answered; no other follows."""
    poll("the box that %s" % what, lambda: session.message_box(proc))
    session.answer(proc, "Return")
    expect(session.message_box(proc) is None, "a second box after the one that %s" % what)


def check_strip_two_copies(s):
    menus = first_start_then_no_menus(s)
    write_menu(os.path.join(menus, "BMENU001.MNU"), "Tools", "", [("Item", "", "/bin/true")])
    for n, title in enumerate(("Run", "Marker", "Third"), 1):
        with open(os.path.join(menus, "BMENU%03d.BTN" % n), "wb") as f:
            f.write(record(title, "", "/bin/true"))

    first, bar_a = start_on(s, s.prog)
    other = Session(s.prog_source, s.artifacts, s.name + "-second-display", home=s.home)
    failed = True
    try:
        expect(other.display != s.display, "one display for both copies")
        second, bar_b = start_on(other, s.prog)

        # The second copy moves Run to the end.
        to_the_end(other, bar_b, 1)
        poll("Run moved to the end by the second copy", lambda: buttons(menus) == ["Marker", "Third", "Run"])
        theirs = {n: open(os.path.join(menus, n), "rb").read() for n in os.listdir(menus)}

        # The first copy's strip still shows Run, Marker, Third: its move of
        # Marker to the end would bring Run back in front. It writes nothing.
        to_the_end(s, bar_a, 2)
        told_once(s, first, "the first copy's strip had changed")
        now = {n: open(os.path.join(menus, n), "rb").read() for n in os.listdir(menus)}
        expect(now == theirs, "the first copy wrote over the second's move: %r" % buttons(menus))

        # Its strip shows Marker, Third, Run now: the same move of its first
        # button goes through, twice in a row.
        to_the_end(s, bar_a, 1)
        poll("Marker moved to the end", lambda: buttons(menus) == ["Third", "Run", "Marker"])
        to_the_end(s, bar_a, 1)
        poll("Third moved to the end", lambda: buttons(menus) == ["Run", "Marker", "Third"])
        expect(s.message_box(first) is None, "a box after the first copy's moves")

        # Now the second copy's strip is the older one.
        to_the_end(other, bar_b, 1)
        told_once(other, second, "the second copy's strip had changed")
        expect(buttons(menus) == ["Run", "Marker", "Third"], "the second copy wrote: %r" % buttons(menus))
        expect(first.poll() is None and second.poll() is None, "a copy ended")
        failed = False
    finally:
        other.close(failed)


CHECKS = {
    "strip_two_copies": check_strip_two_copies,
}
