# checks: two_first_starts
"""Two copies making their first start on one program folder, on the real
program.

two_first_starts: one person's copy starts on a fresh program folder on one
display; the same person's second copy starts from that folder on a second
display while the first is writing its sample set. The first is held there
(stopped in the middle of the write, as a slow disk would hold it) until
the second has either finished its own start or waits for the first: then
it goes on. Each copy sees other installed programs (the first very many,
so that its write takes a while), so a set the second wrote would show in
the Programs menu. The second waits for the first's set and writes none:
the folder ends with the first copy's whole set under the names it wrote
them (each kind numbered from 001 without a gap, the two built-in buttons
first, Settings the last menu), no staging folder and no probe file is
left, and both toolbars show the same buttons. Before, the second dropped
the staging folder the first was filling and wrote its own, and the folder
kept a partial set or menus under each other's names. A first start again
(its settings lost) keeps the set as it is.
"""

import os
import signal

from korvane_e2e import FIRST_START_OPTIONS, Session, expect, expect_ended, poll, started
from korvane_e2e import menu_records


def installed(s, name, title, others=0):
    """A system data folder of the session's own holding an installed
    application titled `title` (and `others` more), ahead of the machine's."""
    apps = os.path.join(s.root, "system-" + name, "applications")
    os.makedirs(apps)
    entry = os.path.join(apps, "kv-e2e-%s.desktop" % name)
    with open(entry, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=true\n" % title)
    for i in range(others):
        with open(os.path.join(apps, "kv-e2e-%s-%04d.desktop" % (name, i)), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s %04d\nExec=true\n" % (title, i))
    s.env["XDG_DATA_DIRS"] = os.path.dirname(apps) + ":/usr/local/share:/usr/share"
    return entry


def waits_for_lock(pid):
    """Whether the process waits for a file lock: the kernel lists each
    waiter in /proc/locks after "->"."""
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()
            if len(fields) > 5 and fields[1] == "->" and fields[5] == str(pid):
                return True
    return False


def sample_set(s):
    """Every menu and button file of Menus/ with its bytes."""
    menus = s.path("Menus")
    out = {}
    for name in os.listdir(menus):
        if name.upper().endswith((".MNU", ".BTN")):
            with open(os.path.join(menus, name), "rb") as f:
                out[name] = f.read()
    return out


def expect_whole_set(s, first_entry, second_entry):
    files = sample_set(s)
    for ext in (".BTN", ".MNU"):
        names = sorted(n for n in files if n.upper().endswith(ext))
        expect(names == ["BMENU%03d%s" % (i, ext) for i in range(1, len(names) + 1)],
               "the %s files are not numbered from 001 without a gap: %r" % (ext, sorted(files)))
    buttons = [menu_records(s.path("Menus", "BMENU%03d.BTN" % i))[0][0] for i in (1, 2)]
    expect(buttons == ["Net Search", "Find Files"], "the first single buttons: %r" % buttons)
    menus = [menu_records(s.path("Menus", n)) for n in sorted(files) if n.upper().endswith(".MNU")]
    titles = [m[0][0] for m in menus]
    expect({"Desktop", "Programs", "Documents", "Settings"} <= set(titles) and titles[-1] == "Settings",
           "the menus: %r" % titles)
    programs = [m for m in menus if m[0][0] == "Programs"][0]
    commands = [r[2] for r in programs]
    expect(first_entry in commands, "the first copy's program is not in its Programs menu: %r" % commands)
    expect(second_entry not in commands, "the Programs menu is the second copy's: %r" % commands)
    leftovers = [n for n in os.listdir(s.prog) if n == ".menus-samples" or n.startswith("xyztemp.")]
    expect(not leftovers, "left in the program folder: %r" % leftovers)
    return files


def check_two_first_starts(s):
    first_entry = installed(s, "first", "First Copy Viewer", others=1000)
    other = Session(s.prog_source, s.artifacts, s.name + "-second-display", home=s.home)
    failed = True
    try:
        second_entry = installed(other, "second", "Second Copy Viewer")
        # The second display's copy runs from the first's program folder.
        other.prog = s.prog
        staging = s.path(".menus-samples")
        first = s.start_korvane()
        poll("the first copy to write its sample set", lambda: os.path.isdir(staging) or first.poll() is not None,
             interval=0.002)
        first.send_signal(signal.SIGSTOP)
        try:
            expect(os.path.isdir(staging), "the first copy was not stopped in its sample write")
            second = other.start_korvane()
            poll("the second copy to wait for the first or to finish its start",
                 lambda: waits_for_lock(second.pid) or other.message_box(second) or second.poll() is not None)
        finally:
            first.send_signal(signal.SIGCONT)

        s.answer(first, "alt+n")
        other.answer(second, "alt+n")
        bar_first = started(s, first)
        bar_second = started(other, second)
        poll("the first-start options to be saved", lambda: os.path.exists(s.path("kvane300.dat")) and
             s.read("kvane300.dat") == FIRST_START_OPTIONS)
        written = expect_whole_set(s, first_entry, second_entry)
        expect(bar_first["w"] == bar_second["w"],
               "the toolbars differ: %d and %d px wide" % (bar_first["w"], bar_second["w"]))
        expect(s.message_box(first) is None and other.message_box(second) is None, "a copy shows a message box")

        for session, proc in ((s, first), (other, second)):
            session.send_delete_window(session.minimize_window(proc)["id"])
            expect_ended(proc, "a copy")
        # A first start again, its settings lost: it finds the set and keeps it.
        os.remove(s.path("kvane300.dat"))
        again = s.start_korvane()
        s.answer(again, "alt+n")
        started(s, again)
        poll("the first-start options to be saved", lambda: os.path.exists(s.path("kvane300.dat")) and
             s.read("kvane300.dat") == FIRST_START_OPTIONS)
        expect(sample_set(s) == written, "a first start again changed the set")
        failed = False
    finally:
        other.close(failed)


CHECKS = {
    "two_first_starts": check_two_first_starts,
}
