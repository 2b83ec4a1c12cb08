# checks: refused_runtime_folder cache_folder_set_aside no_lock_anywhere runtime_folder_removed both_locks_removed open_cache_folder others_cache_folder pipe_at_cache_lock others_titled_korvane hand_over_under_others hand_over_to_another_build
"""Where the single-instance lock lies, on the real program: a copy holds
it in its private runtime folder and in its own cache folder where it can,
and a second start, twice in a row, hands over to the first and ends without
a message box or a window of its own, however one place of the lock fared.

refused_runtime_folder: without $XDG_RUNTIME_DIR the runtime folder is
"runtime-UID" in the temporary folder, a name anyone may take first; here it
is a folder every user may write. The program follows nothing there and
says once where it keeps its lock instead. The first copy runs on with its
one toolbar, and the folder that was refused is left as it was. Before,
every start ran without the lock, and two toolbars stood at one place. Then
the cache folder, which holds the lock alone, is removed while the copy
runs (a cleaned cache): a second start still hands over to its window.
Before, it made a fresh lock there and ran.

cache_folder_set_aside: that runtime folder refused too, and the cache
folder "korvane" a link to a folder of the user's. The first start sets the
link aside, says so in one box, and holds its lock in a real folder made in
its place; nothing lands in the user's folder. Before, the copy ran without
a lock, its splash set the link aside afterwards, and the next start took
the lock in the new folder and ran beside it.

no_lock_anywhere: the runtime folder refused and the cache folder open to
every user: no lock can be had. The first copy still starts (a window
titled "Korvane" of another user does not count) and says once that it runs
without the lock; a second start hands over to its window, which the
toolbar shows by taking the focus. A start on another display of the same
user runs there. Before, every start ran.

runtime_folder_removed: the runtime folder removed while the copy runs, as
a cleaner of old temporary files does. Before, the next start made a fresh
lock there and ran.

both_locks_removed: without $XDG_RUNTIME_DIR, both places fine, and both lock
files removed before each of two second starts, then both folders
("runtime-UID" in the temporary folder and the cache folder), as cleaners of
old temporary files and of the cache do. Each second start hands over to the
first copy: its toolbar takes the focus from another program, and, with the
folders removed, the copy was minimised to its taskbar entry before each
start and its toolbar comes back. Before, the second start took two fresh
locks and ran a second toolbar, and nothing was said.

open_cache_folder, others_cache_folder, pipe_at_cache_lock: without
$XDG_RUNTIME_DIR, "runtime-UID" in the temporary folder fine, and the cache
folder refused: a folder every user may write, another user's folder, a
named pipe at the lock's name there. The first copy holds the runtime
folder's lock alone and says once why the cache folder holds none. A second
start hands over to it while that lock stands, once its lock file is
removed, and once the runtime folder is removed, as cleaners of old
temporary files do. Before, nothing was said, and after either removal the
next start made a fresh lock and ran a second toolbar. A window titled
"Korvane" of another user does not stop the first copy (open_cache_folder),
and the same user's copy on another display starts there
(others_cache_folder).

others_titled_korvane: no copy runs, and other programs' windows bear
Korvane's title: xterm titled "Korvane" and "korvane", a plain Qt window,
an xterm with Korvane's WM_CLASS, a window whose _NET_WM_PID names a
process of this user, and another user's window whose _NET_WM_PID names
one. A start, twice, runs and shows its toolbar. Before, every start ended
at once, saying nothing: the running copy was known by its title and by a
_NET_WM_PID, which any program sets.

hand_over_under_others: a copy runs, minimised to its taskbar entry, and
those windows stand above it, two of them naming the copy's process in
their _NET_WM_PID. A second start, twice, ends and the copy comes back;
twice more with both lock folders removed, where the start takes two fresh
locks and finds the copy by its window alone. Before, the restore went to
the topmost window of that title, another program's, and the copy stayed
in the taskbar.

hand_over_to_another_build: a copy runs, minimised, and its program file is
then replaced by another build (a copy whose build-id differs), as an
upgrade while it runs does. A second start, twice, of the new file finds the
lock held and hands over to the process that holds it: the copy comes back.
Before, the copy was known only as the same program file or build, and the
second start said "already running" instead.
"""

import os
import shutil
import socket
import stat
import struct
import subprocess

from korvane_e2e import Session, expect, expect_ended, first_start, poll, spawn, started
from e2e_drops import drag_source_path
from e2e_menus import main_menu_item, taskbar_entry


def refuse_runtime_folder(s):
    """Without $XDG_RUNTIME_DIR, and "runtime-UID" in the temporary folder
    one that every user may write; returns that folder."""
    tmp = os.path.join(s.root, "tmp")
    os.makedirs(tmp, exist_ok=True)
    refused = os.path.join(tmp, "runtime-%d" % os.getuid())
    os.mkdir(refused)
    os.chmod(refused, 0o777)
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = tmp
    return refused


def bars(s, proc):
    return [w for w in s.korvane_windows(proc) if w["viewable"] and w["override"] and w["h"] > 10
            and w["title"] != "Korvane" and not s.is_tip(w["id"])]


def second_starts_hand_over(s, first, other_win=None, before=None):
    """A second start, twice in a row, ends with no window of its own while
    the first runs on with one toolbar and shows no box. With `other_win`,
    another program's window has the focus before each start, and the
    hand-over makes the toolbar the focused window. `before`, when given,
    runs before each start."""
    focus = lambda: int(s.run(["xdotool", "getwindowfocus"]).strip() or "0")
    for attempt in (1, 2):
        if before:
            before()
        if other_win:
            s.run(["xdotool", "windowactivate", "--sync", other_win["id"]])
            poll("the focus on the other program", lambda: focus() == int(other_win["id"], 16))
        second = s.start_korvane()
        expect_ended(second, "second start %d" % attempt)
        expect(not s.korvane_windows(second), "second start %d made windows" % attempt)
        expect(s.message_box(first) is None, "the first copy shows a message box")
        expect(first.poll() is None, "the first copy ended")
        shown = poll("the first copy's toolbar", lambda: bars(s, first))
        expect(len(shown) == 1, "the first copy shows %d toolbars" % len(shown))
        if other_win:
            poll("the toolbar to take the focus after second start %d" % attempt,
                 lambda: focus() == int(shown[0]["id"], 16))
        second_log = open(os.path.join(s.root, "korvane-%d.log" % (len(s.korvane) - 1))).read()
        expect("korvane: " not in second_log, "second start %d said: %r" % (attempt, second_log))


def told_once(s, log, line):
    poll("the first copy to say %r" % line, lambda: line in open(log).read())
    expect(open(log).read().count(line) == 1, "the first copy said %r more than once" % line)


def check_refused_runtime_folder(s):
    refused = refuse_runtime_folder(s)
    first, _ = first_start(s, "alt+n")
    log = os.path.join(s.root, "korvane-0.log")
    lock_folder = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    told = 'korvane: Korvane keeps its single-instance lock in "%s": "%s" is not private (mode 0777).\n' % (
        lock_folder, refused)
    second_starts_hand_over(s, first)
    told_once(s, log, told)
    # A cleaned cache: the copy's one lock is gone, its window stays.
    shutil.rmtree(lock_folder)
    second_starts_hand_over(s, first)
    told_once(s, log, told)
    expect(open(log).read().count("single-instance lock") == 1, "the first copy told it more than once")
    st = os.lstat(refused)
    expect(stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o777 and not os.listdir(refused),
           "the refused folder was changed")


def check_cache_folder_set_aside(s):
    refused = refuse_runtime_folder(s)
    mine = os.path.join(s.home, "mine")
    os.makedirs(mine)
    cache = s.env["XDG_CACHE_HOME"]
    os.makedirs(cache, exist_ok=True)
    lock_folder = os.path.join(cache, "korvane")
    os.symlink(mine, lock_folder)

    first = s.start_korvane()
    log = os.path.join(s.root, "korvane-0.log")
    set_aside = ('korvane: "%s" is a folder of Korvane\'s own, but a link to a folder stood there. It was left '
                 'untouched and is kept as "%s.untrusted".\n' % (lock_folder, lock_folder))
    poll("the set-aside to be told", lambda: set_aside in open(log).read())
    s.answer(first, "Return")  # its box
    s.answer(first, "alt+n")   # the start-up question
    poll("the toolbar", lambda: s.toolbar(first))
    poll("the hidden window titled Korvane", lambda: s.minimize_window(first))
    second_starts_hand_over(s, first)
    told_once(s, log, set_aside)
    told_once(s, log, 'korvane: Korvane keeps its single-instance lock in "%s": "%s" is not private (mode 0777).\n'
              % (lock_folder, refused))
    expect(os.readlink(lock_folder + ".untrusted") == mine, "the link was changed")
    expect(not os.listdir(mine), "written into the user's folder: %r" % os.listdir(mine))
    st = os.lstat(lock_folder)
    expect(stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o700,
           "the cache folder is %o" % st.st_mode)


def starts_on_another_display(s, first):
    """The same user starts the program on another display, with the same
    folders and no runtime folder: it starts there, and neither copy ends."""
    display = Session(s.prog_source, s.artifacts, s.name + "-second-display", home=s.home)
    failed = True
    try:
        del display.env["XDG_RUNTIME_DIR"]
        display.env["TMPDIR"] = s.env["TMPDIR"]
        on_other = display.start_korvane()
        display.answer(on_other, "alt+n")
        poll("the toolbar on the other display", lambda: display.toolbar(on_other))
        expect(on_other.poll() is None and first.poll() is None, "a copy ended")
        failed = False
    finally:
        display.close(failed)


def foreign_window(s, title, pid=None, display=None):
    """A window titled `title` of another user's program on the display
    (named `display` where given: "127.0.0.1:N" makes it over TCP); with
    `pid`, its _NET_WM_PID names that process instead of its own. Returns
    the program's process."""
    home = os.path.join(s.root, "nobody")
    os.makedirs(home, mode=0o777)
    os.chmod(home, 0o777)
    # Its temporary folder is in the session's too: finding no runtime
    # folder it may use, the toolkit would make one in the shared /tmp,
    # left there after the check.
    env = {"PATH": s.env["PATH"], "DISPLAY": display or s.display, "HOME": home, "XDG_RUNTIME_DIR": home,
           "TMPDIR": home, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"}
    proc = spawn([drag_source_path(("e2e", "kv_link_source")), title, "text/plain", "x"], env=env, cwd=home,
                 user=65534, group=65534, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(proc)
    window = poll("another user's window titled %s" % title, lambda: [
        w for w in s.windows() if w["title"] == title and s.info(w["id"])["viewable"]
        and s.pid_of(w["id"]) == proc.pid])[0]
    if pid is not None:
        claim_pid(s, window, pid)
    return proc


def claim_pid(s, window, pid):
    """Sets the window's _NET_WM_PID to `pid`, as any client may."""
    s.run(["xprop", "-id", window["id"], "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", str(pid)],
          check=True)
    poll("the window's _NET_WM_PID to name %d" % pid, lambda: s.pid_of(window["id"]) == pid)


# The WM_CLASS the toolkit gives Korvane's windows: its program's name and
# its application name.
KORVANE_CLASS = ("korvane", "korvane-launcher")


def others_titled_korvane(s, pid):
    """Other programs' windows bearing Korvane's title, shown, each by a road
    of its own: xterm titled "Korvane" and "korvane", a plain Qt window, an
    xterm with Korvane's WM_CLASS, a window without a _NET_WM_PID of its own
    given `pid` (a process of this user), and another user's window whose
    _NET_WM_PID names `pid`. The last two are titled "korvane": the checks
    know the program's windows by their _NET_WM_PID and its boxes by the
    title "Korvane"."""
    def shown(title, proc, own_pid=True):
        return poll("another program's window titled %s" % title, lambda: [
            w for w in s.windows() if w["title"] == title and s.info(w["id"])["viewable"]
            and s.pid_of(w["id"]) == (proc.pid if own_pid else None)])[0]

    def start(args, title, own_pid=True):
        proc = spawn(args, env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.procs.append(proc)
        return shown(title, proc, own_pid)

    start(["xterm", "-T", "Korvane", "-e", "cat"], "Korvane")
    start(["xterm", "-T", "korvane", "-e", "cat"], "korvane")
    start([drag_source_path(("e2e", "kv_link_source")), "Korvane", "text/plain", "x"], "Korvane")
    start(["xterm", "-name", KORVANE_CLASS[0], "-class", KORVANE_CLASS[1], "-T", "Korvane", "-e", "cat"],
          "Korvane")
    claim_pid(s, start(["xmessage", "-title", "korvane", "another program"], "korvane", own_pid=False), pid)
    foreign_window(s, "korvane", pid)


def other_program(s):
    """Another program's window on the display, shown."""
    other = spawn(["xmessage", "-title", "kv-e2e-other", "another program"], env=s.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(other)
    return poll("another program's window", lambda: [
        w for w in s.windows() if w["title"] == "kv-e2e-other" and s.info(w["id"])["viewable"]])[0]


def check_no_lock_anywhere(s):
    refused = refuse_runtime_folder(s)
    lock_folder = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    os.makedirs(lock_folder)
    os.chmod(lock_folder, 0o777)
    foreign_window(s, "Korvane")

    first, _ = first_start(s, "alt+n")
    log = os.path.join(s.root, "korvane-0.log")
    told_once(s, log, 'korvane: Korvane runs without its single-instance lock: "%s" is not private (mode 0777); '
              '"%s" may be written by others (mode 0777).\n' % (refused, lock_folder))
    second_starts_hand_over(s, first, other_program(s))

    # The same user on another display, with the same folders: its window
    # there is its own, and the copy on this display does not count.
    starts_on_another_display(s, first)
    expect(stat.S_IMODE(os.lstat(lock_folder).st_mode) == 0o777, "the cache folder's mode was changed")


def check_runtime_folder_removed(s):
    first, _ = first_start(s, "alt+n")
    shutil.rmtree(s.env["XDG_RUNTIME_DIR"])
    second_starts_hand_over(s, first)


def check_both_locks_removed(s):
    del s.env["XDG_RUNTIME_DIR"]
    runtime = os.path.join(s.env["TMPDIR"], "runtime-%d" % os.getuid())
    cache = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    key = s.display.lstrip(":")
    locks = [os.path.join(runtime, "korvane-%d-%s.lock" % (os.getuid(), key)),
             os.path.join(cache, "korvane-%d-%s-%s.lock" % (os.getuid(), socket.gethostname(), key))]
    first, _ = first_start(s, "alt+n")
    expect(all(os.path.isfile(lock) for lock in locks), "the first copy holds no lock in %r" % locks)
    other_win = other_program(s)

    def remove_locks():
        for lock in locks:
            os.remove(lock)

    def minimise_and_remove_folders():
        main_menu_item(s, first, s.toolbar(first), 8)
        poll("the toolbar to go", lambda: s.toolbar(first) is None)
        poll("the taskbar entry", lambda: taskbar_entry(s, first))
        for folder in (runtime, cache):
            shutil.rmtree(folder)

    second_starts_hand_over(s, first, other_win, before=remove_locks)
    second_starts_hand_over(s, first, before=minimise_and_remove_folders)
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


def check_others_titled_korvane(s):
    others_titled_korvane(s, os.getpid())
    for attempt in (1, 2):
        proc = s.start_korvane()
        if attempt == 1:
            s.answer(proc, "alt+n")  # the first start's question
        started(s, proc)
        expect(proc.poll() is None, "start %d ended" % attempt)
        s.send_delete_window(s.minimize_window(proc)["id"])
        expect_ended(proc, "start %d" % attempt)
        log = open(os.path.join(s.root, "korvane-%d.log" % (attempt - 1))).read()
        expect("korvane: " not in log, "start %d said: %r" % (attempt, log))


def minimised(s, first):
    """The copy `first` minimised to its taskbar entry (Minimize in its main
    menu, where its toolbar shows)."""
    if s.toolbar(first):
        main_menu_item(s, first, s.toolbar(first), 8)
        poll("the toolbar to go", lambda: s.toolbar(first) is None)
    poll("the taskbar entry", lambda: taskbar_entry(s, first))


def check_hand_over_under_others(s):
    del s.env["XDG_RUNTIME_DIR"]
    runtime = os.path.join(s.env["TMPDIR"], "runtime-%d" % os.getuid())
    cache = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    first, _ = first_start(s, "alt+n")
    minimise = lambda: minimised(s, first)

    def minimise_and_remove_folders():
        minimise()
        for folder in (runtime, cache):
            shutil.rmtree(folder)

    # Made once the copy is minimised: they stand above its window.
    minimise()
    others_titled_korvane(s, first.pid)
    second_starts_hand_over(s, first, before=minimise)
    second_starts_hand_over(s, first, before=minimise_and_remove_folders)
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


def another_build(program):
    """Replaces the ELF program file `program` (64-bit, little-endian) by a
    copy whose GNU build-id differs in its first byte, at a new inode, as an
    upgrade puts a new build in place."""
    data = bytearray(open(program, "rb").read())
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz, _, p_align = struct.unpack_from("<IIQQQQQQ", data,
                                                                            phoff + i * phentsize)
        at, end = p_offset, p_offset + p_filesz
        align = 8 if p_align == 8 else 4
        while p_type == 4 and at + 12 <= end:  # PT_NOTE
            namesz, descsz, kind = struct.unpack_from("<III", data, at)
            desc = at + 12 + (namesz + align - 1) // align * align
            if kind == 3 and bytes(data[at + 12:at + 16]) == b"GNU\0":  # NT_GNU_BUILD_ID
                data[desc] ^= 0xFF
                new = program + ".new"
                with open(new, "wb") as f:
                    f.write(data)
                os.chmod(new, os.stat(program).st_mode)
                os.rename(new, program)
                return
            at = desc + (descsz + align - 1) // align * align
    raise AssertionError("%s has no build-id" % program)


def check_hand_over_to_another_build(s):
    first, _ = first_start(s, "alt+n")
    another_build(os.path.join(s.prog, "korvane"))
    second_starts_hand_over(s, first, before=lambda: minimised(s, first))
    log = open(os.path.join(s.root, "korvane-0.log")).read()
    expect("korvane: " not in log, "the first copy said: %r" % log)


def refuse_cache_folder(s, how):
    """Without $XDG_RUNTIME_DIR ("runtime-UID" in the temporary folder made by
    the program), and the cache folder refused `how`: "open" (mode 0777),
    "others" (another user's), "pipe" (a named pipe at the lock's name).
    Returns the runtime folder, the path refused and why, as the program
    says it."""
    tmp = os.path.join(s.root, "tmp")
    os.makedirs(tmp, exist_ok=True)
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = tmp
    runtime = os.path.join(tmp, "runtime-%d" % os.getuid())
    folder = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    os.makedirs(folder, mode=0o700)
    if how == "open":
        os.chmod(folder, 0o777)
        return runtime, folder, '"%s" may be written by others (mode 0777)' % folder
    if how == "others":
        os.chown(folder, 65534, 65534)
        return runtime, folder, '"%s" belongs to another user' % folder
    lock = os.path.join(folder, "korvane-%d-%s-%s.lock" % (os.getuid(), socket.gethostname(),
                                                           s.display.lstrip(":")))
    os.mkfifo(lock, 0o600)
    return runtime, lock, '"%s" is a named pipe, not a file' % lock


def cache_folder_refused(s, how):
    runtime, refused, why = refuse_cache_folder(s, how)
    before = os.lstat(refused)
    if how == "open":
        foreign_window(s, "Korvane")
    first, _ = first_start(s, "alt+n")
    log = os.path.join(s.root, "korvane-0.log")
    lock = os.path.join(runtime, "korvane-%d-%s.lock" % (os.getuid(), s.display.lstrip(":")))
    expect(os.path.isfile(lock), "no lock in the runtime folder")
    second_starts_hand_over(s, first)
    os.remove(lock)
    second_starts_hand_over(s, first)
    shutil.rmtree(runtime)
    second_starts_hand_over(s, first)
    told_once(s, log, 'korvane: Korvane keeps its single-instance lock in "%s": %s.\n' % (runtime, why))
    expect(open(log).read().count("single-instance lock") == 1, "the first copy told it more than once")
    after = os.lstat(refused)
    expect((after.st_mode, after.st_uid) == (before.st_mode, before.st_uid),
           "%s was changed: mode %o uid %d" % (refused, after.st_mode, after.st_uid))

    if how == "others":
        # The same user on another display, with the same folders: the copy
        # on this display does not count there.
        starts_on_another_display(s, first)


CHECKS = {
    "refused_runtime_folder": check_refused_runtime_folder,
    "cache_folder_set_aside": check_cache_folder_set_aside,
    "no_lock_anywhere": check_no_lock_anywhere,
    "runtime_folder_removed": check_runtime_folder_removed,
    "both_locks_removed": check_both_locks_removed,
    "open_cache_folder": lambda s: cache_folder_refused(s, "open"),
    "others_cache_folder": lambda s: cache_folder_refused(s, "others"),
    "pipe_at_cache_lock": lambda s: cache_folder_refused(s, "pipe"),
    "others_titled_korvane": check_others_titled_korvane,
    "hand_over_under_others": check_hand_over_under_others,
    "hand_over_to_another_build": check_hand_over_to_another_build,
}
