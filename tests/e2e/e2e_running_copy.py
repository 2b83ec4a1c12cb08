# checks: two_starts_at_once locks_removed_under_a_copy_over_tcp display_spelled_two_ways
"""The running copy is a running toolbar, on the real program: a start hands
over to the copy that runs, known by the mark its restore window carries and
the kernel confirms (the process holds the lock the mark names), and never to
a window that only bears the title, whichever process shows it.

two_starts_at_once: two starts at the same instant on a fresh folder. The
one that takes the lock is held a moment (SIGSTOP) before it has a window,
so the other finds the lock held and no copy's window, and says "Korvane is
already running" in a box captioned "xyz", the application title of that
moment. The first runs on, and is ended; the box is left standing. A start
then runs a toolbar, twice. Before, the box was titled "Korvane" and was a
window of a process of this program, which counted as the running copy:
every later start ended at once, with no toolbar.

locks_removed_under_a_copy_over_tcp: the copy talks to its display over TCP
("127.0.0.1:N"), where the X server cannot name a window's process; both
lock files are removed under it before each of two second starts. Each hands
over to the copy (its toolbar takes the focus from another program). Before,
the lock alone decided there, and a second toolbar ran.

display_spelled_two_ways: the copy started as "127.0.0.1:N", then starts as
":N" and "localhost:N", twice each: one display is one lock (one lock file,
named by the display's number), and each start hands over. Before, the lock
was keyed by the spelling, and two toolbars ran.
"""

import glob
import os
import signal

from korvane_e2e import CheckFailed, expect, expect_ended, first_start, poll, started
from e2e_lock_places import other_program, second_starts_hand_over


def lock_files(s):
    """The program's lock files, in the runtime folder and the cache folder."""
    return (glob.glob(os.path.join(s.env["XDG_RUNTIME_DIR"], "korvane-*.lock")) +
            glob.glob(os.path.join(s.env["XDG_CACHE_HOME"], "korvane", "korvane-*.lock")))


def lock_holder(s):
    """The process the kernel lists as holding a lock on one of the program's
    lock files (/proc/locks), None while none does."""
    names = set()
    for path in lock_files(s):
        try:
            st = os.stat(path)
        except OSError:
            continue
        names.add("%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino))
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5] in names:
                return int(fields[4])
    return None


def runs(s, proc, what):
    """The start `proc` runs: it shows its toolbar and finishes its start."""
    def shown():
        if proc.poll() is not None:
            raise CheckFailed("%s ended with %d and showed no toolbar" % (what, proc.returncode))
        return s.toolbar(proc) and s.minimize_window(proc)
    poll("%s to show its toolbar" % what, shown, busy=lambda: s.activity(proc))


def end_copy(s, proc, what):
    """Ends the copy as closing its taskbar entry does."""
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, what)


def check_two_starts_at_once(s):
    starts = [s.start_korvane(), s.start_korvane()]
    pids = [p.pid for p in starts]
    holder = poll("one of the two starts to hold the lock",
                  lambda: lock_holder(s) if lock_holder(s) in pids else None, interval=0.001)
    os.kill(holder, signal.SIGSTOP)
    try:
        first, second = starts if holder == pids[0] else starts[::-1]
        # A first start writes its folder before it makes its windows.
        expect(not s.korvane_windows(first, "Korvane"), "the start holding the lock had its window already")
        box = poll("the other start's box", lambda: [
            w for w in s.korvane_windows(second) if w["viewable"] and not w["override"]],
            busy=lambda: s.activity(second))[0]
    finally:
        os.kill(holder, signal.SIGCONT)
    s.answer(first, "alt+n")  # the first start's question
    started(s, first)
    end_copy(s, first, "the first copy")
    for attempt in (1, 2):
        proc = s.start_korvane()
        runs(s, proc, "start %d with the box standing" % attempt)
        end_copy(s, proc, "start %d" % attempt)
        expect(second.poll() is None and s.info(box["id"])["viewable"], "the box went")
    expect(box["title"] == "xyz", "the box is titled %r" % box["title"])
    s.activate(box["id"])
    s.send_keys(box["id"], "Return")
    expect_ended(second, "the start that said the copy runs")


def remove_lock_files(s):
    for path in lock_files(s):
        os.remove(path)


def check_locks_removed_under_a_copy_over_tcp(s):
    s.env["DISPLAY"] = "127.0.0.1" + s.display
    first, _ = first_start(s, "alt+n")
    expect(len(lock_files(s)) == 2, "the copy holds no two locks: %r" % lock_files(s))
    second_starts_hand_over(s, first, other_program(s), before=lambda: remove_lock_files(s))
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


check_locks_removed_under_a_copy_over_tcp.session_options = {"tcp": True}


def check_display_spelled_two_ways(s):
    local = s.display
    s.env["DISPLAY"] = "127.0.0.1" + local
    first, _ = first_start(s, "alt+n")
    other_win = other_program(s)
    for spelling in (local, "localhost" + local):
        s.env["DISPLAY"] = spelling
        second_starts_hand_over(s, first, other_win)
    number = local.lstrip(":")
    names = sorted(os.path.basename(path) for path in lock_files(s))
    expect(names == sorted(["korvane-%d-%s.lock" % (os.getuid(), number),
                            "korvane-%d-%s-%s.lock" % (os.getuid(), os.uname().nodename, number)]),
           "the locks of display %s are %r" % (number, names))
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


check_display_spelled_two_ways.session_options = {"tcp": True}


CHECKS = {
    "two_starts_at_once": check_two_starts_at_once,
    "locks_removed_under_a_copy_over_tcp": check_locks_removed_under_a_copy_over_tcp,
    "display_spelled_two_ways": check_display_spelled_two_ways,
}
