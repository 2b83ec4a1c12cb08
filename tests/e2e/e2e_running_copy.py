# checks: two_starts_at_once locks_removed_under_a_copy_over_tcp display_spelled_two_ways copied_mark_from_another_display mark_naming_an_unrelated_lock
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
was keyed by the spelling, and two toolbars ran. Then the same with both lock
files removed before each start: the copy is found by its window, its lock
of this display's key named under another spelling.

copied_mark_from_another_display: the same user's copy runs on another
display, and another user's window titled "Korvane", made over TCP (where
the X server names no window's process), carries a copy of that copy's
mark. A start here, twice, runs and shows its toolbar; the copy on the
other display runs on. Before, the mark named a process of this user that
held its locks, and a start here ended at once with no toolbar. Then, with
this display's lock held by a process that shows no window (as a start that
stands still holds it), a start, twice, says "Korvane is already running"
in its box: it hands over to no window. Before, it handed over to the
window carrying the copied mark and ended saying nothing.

mark_naming_an_unrelated_lock: a program of this user that holds a lock on
a file of its own shows a window titled "Korvane" whose mark names its
process and that file. A start, twice, runs and shows its toolbar. Before,
every start ended at once with no toolbar: any lock of the process the mark
named counted, not this display's.
"""

import glob
import os
import signal
import subprocess
import sys

from korvane_e2e import CheckFailed, Session, expect, expect_ended, first_start, poll, spawn, started
from e2e_lock_places import foreign_window, other_program, second_starts_hand_over


def lock_files(s):
    """The program's lock files, in the runtime folder and the cache folder."""
    return (glob.glob(os.path.join(s.env["XDG_RUNTIME_DIR"], "korvane-*.lock")) +
            glob.glob(os.path.join(s.env["XDG_CACHE_HOME"], "korvane", "korvane-*.lock")))


def locked_name(path):
    """A file as the kernel's lists of locks name it."""
    st = os.stat(path)
    return "%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)


def holders_of(path):
    """The processes /proc/locks lists as holding an flock on the file at
    `path` (none while it is missing)."""
    try:
        name = locked_name(path)
    except OSError:
        return []
    with open("/proc/locks") as f:
        return [int(fields[4]) for fields in (line.split() for line in f)
                if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5] == name]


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
    for before in (None, lambda: remove_lock_files(s)):
        for spelling in (local, "localhost" + local):
            s.env["DISPLAY"] = spelling
            second_starts_hand_over(s, first, other_win, before=before)
    number = local.lstrip(":")
    names = sorted(os.path.basename(path) for path in lock_files(s))
    expect(names == sorted(["korvane-%d-%s.lock" % (os.getuid(), number),
                            "korvane-%d-%s-%s.lock" % (os.getuid(), os.uname().nodename, number)]),
           "the locks of display %s are %r" % (number, names))
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


check_display_spelled_two_ways.session_options = {"tcp": True}


def running_copy_mark(s, proc):
    """The mark the copy's restore window carries (_KV_RUNNING_COPY), None
    while it carries none."""
    window = s.minimize_window(proc)
    value = window and s.xdisplay.prop(int(window["id"], 16), "_KV_RUNNING_COPY")
    return value[1].decode() if value and value[0] == 8 and value[1] else None


def put_mark(s, window, mark):
    """Puts `mark` on `window` as _KV_RUNNING_COPY, as any client may."""
    s.run(["xprop", "-id", window["id"], "-f", "_KV_RUNNING_COPY", "8s", "-set", "_KV_RUNNING_COPY", mark],
          check=True)
    poll("the window to carry the mark", lambda: s.xdisplay.prop(int(window["id"], 16), "_KV_RUNNING_COPY")
         == (8, mark.encode()))


def starts_run(s, what):
    """A start, twice in a row, runs, shows its toolbar and says nothing;
    each is ended as closing its taskbar entry ends it. The first start of
    the session answers the start-up question."""
    for attempt in (1, 2):
        proc = s.start_korvane()
        if len(s.korvane) == 1:
            s.answer(proc, "alt+n")
        runs(s, proc, "start %d %s" % (attempt, what))
        end_copy(s, proc, "start %d" % attempt)
        log = open(os.path.join(s.root, "korvane-%d.log" % (len(s.korvane) - 1))).read()
        expect("korvane: " not in log, "start %d said: %r" % (attempt, log))


# Locks the file named first, then becomes the program named next, the
# descriptor open: the process that took the lock is the program's.
LOCK_AND_RUN = """import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(fd, fcntl.LOCK_EX)
os.set_inheritable(fd, True)
os.execvp(sys.argv[2], sys.argv[2:])
"""


def check_copied_mark_from_another_display(s):
    other = Session(s.prog_source, s.artifacts, s.name + "-other-display", home=s.home)
    failed = True
    try:
        copy, _ = first_start(other, "alt+n")
        mark = poll("the copy's mark", lambda: running_copy_mark(other, copy))
        forger = foreign_window(s, "Korvane", display="127.0.0.1" + s.display)
        window = [w for w in s.windows() if w["title"] == "Korvane" and s.pid_of(w["id"]) == forger.pid][0]
        put_mark(s, window, mark)
        starts_run(s, "beside a window carrying the mark of a copy on another display")
        lock = os.path.join(s.env["XDG_RUNTIME_DIR"],
                            "korvane-%d-%s.lock" % (os.getuid(), s.display.lstrip(":")))
        holder = spawn([sys.executable, "-c", LOCK_AND_RUN, lock, "sleep", "infinity"], env=s.env)
        s.procs.append(holder)
        poll("this display's lock to be held", lambda: holders_of(lock) == [holder.pid])
        for attempt in (1, 2):
            proc = s.start_korvane()
            box = poll("the box of start %d" % attempt, lambda: [
                w for w in s.korvane_windows(proc) if w["viewable"] and not w["override"]],
                busy=lambda: s.activity(proc))[0]
            expect(box["title"] == "xyz", "the box is titled %r" % box["title"])
            s.activate(box["id"])
            s.send_keys(box["id"], "Return")
            expect_ended(proc, "start %d, which found this display's lock held" % attempt)
        expect(copy.poll() is None and other.toolbar(copy), "the copy on the other display went")
        expect(running_copy_mark(other, copy) == mark, "the copy's mark changed")
        failed = False
    finally:
        other.close(failed)


check_copied_mark_from_another_display.session_options = {"tcp": True}


def check_mark_naming_an_unrelated_lock(s):
    path = os.path.join(s.root, "a file of its own")
    holder = spawn([sys.executable, "-c", LOCK_AND_RUN, path, "xmessage", "-title", "Korvane", "a program"],
                   env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(holder)
    window = poll("the program's window titled Korvane", lambda: [
        w for w in s.windows() if w["title"] == "Korvane" and s.info(w["id"])["viewable"]])[0]
    expect(holders_of(path) == [holder.pid], "the program holds no lock on its file")
    put_mark(s, window, "%d %s" % (holder.pid, locked_name(path)))
    starts_run(s, "beside a window whose mark names a lock on a file of its own")
    expect(holder.poll() is None, "the program ended")


CHECKS = {
    "two_starts_at_once": check_two_starts_at_once,
    "locks_removed_under_a_copy_over_tcp": check_locks_removed_under_a_copy_over_tcp,
    "display_spelled_two_ways": check_display_spelled_two_ways,
    "copied_mark_from_another_display": check_copied_mark_from_another_display,
    "mark_naming_an_unrelated_lock": check_mark_naming_an_unrelated_lock,
}
