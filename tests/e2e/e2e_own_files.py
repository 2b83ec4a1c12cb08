# checks: own_files_read_only_install own_files_signal_exit own_files_odd_files
"""Korvane's own files when they are not what it wrote, on the real program.

own_files_read_only_install: a first start in a program folder that cannot
be written: the main menu still has its entries, and Exit chosen there ends
the program after the box saying the settings of the run are lost.

own_files_signal_exit: a kill, or the end of the session, while the toolbar's
position cannot be written (a folder took its name): the program ends at
once, saying so on standard error, with no box to hold it.

own_files_odd_files: the splash picture a named pipe, the settings file a
link to a long file elsewhere, a named pipe and a loop of links among the
menu files, and a folder named netsrch.ini: the start neither waits nor
asks, each odd file is named once on standard error, only the menu files
that were read get buttons, Net Search says why it has no engines, and the
exit writes the settings through the link, 32 bytes.
"""

import ctypes
import ctypes.util
import glob
import os
import signal
import stat
import subprocess

import e2e_faults as faults
from korvane_e2e import (CheckFailed, expect, expect_ended, first_start, first_start_then_no_menus,
                         FIRST_START_OPTIONS, poll, TIMEOUT)
from e2e_menus import arguments_recorder, FRAME, log_lines, menu_window, open_menu, write_menu


def keys_down(s):
    """The keycodes the X server holds pressed."""
    keymap = (ctypes.c_char * 32)()
    s.xdisplay.x.XQueryKeymap(ctypes.c_void_p(s.xdisplay.dpy), keymap)
    return [code for code in range(256) if keymap.raw[code // 8] >> (code % 8) & 1]


def release_held_keys(s):
    """Releases the keys an earlier step typed at a window that closed at
    their press (the harness's first start answers its question so): held,
    they would repeat into this check's windows."""
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    for code in keys_down(s):
        xtst.XTestFakeKeyEvent(ctypes.c_void_p(s.xdisplay.dpy), ctypes.c_uint(code), 0, ctypes.c_ulong(0))
    s.xdisplay.x.XSync(ctypes.c_void_p(s.xdisplay.dpy), 0)
    expect(not keys_down(s), "keys still held: %r" % keys_down(s))


def answer_box(s, box, keys):
    """Answers a box as a user at the keyboard does: once the box holds the
    focus, each key is pressed and released where the focus is. A box that
    closes at a key's press moves the focus on before the release: typed at
    the box's window (xdotool --window), that release would go to the closed
    box alone and leave the key held in the X server, repeating into the
    windows that come next (a later box closed by it before anyone looked,
    a later Return seen as a repeat)."""
    expect(not keys_down(s), "keys held before the box was answered: %r" % keys_down(s))
    s.activate(box["id"])
    s.run(["xdotool", "key"] + keys.split(), check=True)
    expect(not keys_down(s), "keys still held after %s: %r" % (keys, keys_down(s)))
    poll("the message box to close", lambda: not s.info(box["id"])["viewable"])


def skipped_lines(s, index):
    return [l for l in faults.log_of(s, index).splitlines() if "Korvane skipped" in l]


def check_own_files_read_only_install(s):
    probe = subprocess.run(["unshare", "-m", "true"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT)
    if probe.returncode != 0:
        raise CheckFailed("cannot make a private mount namespace here: " + probe.stderr.decode())
    proc = faults.start_read_only(s)
    index = len(s.korvane) - 1
    # The box naming the file that could not be written, then the first
    # start's question.
    answer_box(s, poll("the box naming the file", lambda: s.message_box(proc)), "Return")
    answer_box(s, poll("the start-up question", lambda: s.message_box(proc)), "alt+n")
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))

    # The main menu: nine commands and three separators, not an empty box.
    win = open_menu(s, proc, toolbar, 1)
    s.screenshot("read-only-main-menu")
    expect(win["h"] > 150, "the main menu is %d px high" % win["h"])
    # Exit, the last item, clicked.
    s.run(["xdotool", "mousemove", str(win["x"] + 60), str(win["y"] + win["h"] - FRAME - 9)], check=True)
    s.run(["xdotool", "click", "1"], check=True)
    poll("the toolbar to go", lambda: s.toolbar(proc) is None)
    box = poll("the box saying the settings are lost", lambda: s.message_box(proc))
    s.screenshot("read-only-exit-box")
    answer_box(s, box, "Return")
    expect_ended(proc, "the program after Exit")
    lines = [l for l in faults.log_of(s, index).splitlines() if "could not write" in l and "kvane300.dat" in l]
    expect(lines, "standard error names no failed save of the settings")


def check_own_files_signal_exit(s):
    proc, _ = first_start(s, "alt+n")
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first start")
    position = s.find(s.prog, "toolbarp.dat") or s.path("toolbarp.dat")
    if os.path.exists(position):
        os.remove(position)
    os.mkdir(position)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        proc = s.start_korvane()
        index = len(s.korvane) - 1
        poll("the toolbar", lambda: s.toolbar(proc))
        poll("the start to finish", lambda: s.minimize_window(proc))
        proc.send_signal(sig)
        # A box would hold the exit until answered: the program must end by itself.
        expect_ended(proc, "the program after signal %d" % sig)
        lines = [l for l in faults.log_of(s, index).splitlines() if "could not write" in l]
        expect(any("toolbarp.dat" in l for l in lines), "standard error after signal %d: %r" % (sig, lines))
        expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "the settings were not saved")


def check_own_files_odd_files(s):
    menus = first_start_then_no_menus(s)
    release_held_keys(s)
    pictures = glob.glob(os.path.join(s.env["XDG_CACHE_HOME"], "korvane", "splash-*.raw"))
    expect(pictures, "no splash picture after the first start")
    for picture in pictures:
        os.remove(picture)
        os.mkfifo(picture)
    # The settings: a link to a file elsewhere, longer than any settings file.
    target = os.path.join(s.home, "korvane-settings")
    with open(target, "wb") as f:
        f.write(FIRST_START_OPTIONS + b"x" * 5000)
    os.remove(s.path("kvane300.dat"))
    os.symlink(target, s.path("kvane300.dat"))
    write_menu(os.path.join(menus, "BMENU001.MNU"), "One", "", [("Net Search", "", "netsearch")])
    os.mkfifo(os.path.join(menus, "BMENU002.MNU"))
    os.symlink("BMENU003.MNU", os.path.join(menus, "BMENU003.MNU"))
    started = os.path.join(s.home, "started.log")
    write_menu(os.path.join(menus, "BMENU004.MNU"), "Four", "",
               [("Fourth item", "", arguments_recorder(s, "kvfour", started))])
    engines = s.find(s.prog, "netsrch.ini")
    os.remove(engines)
    os.mkdir(engines)

    proc = s.start_korvane()
    index = len(s.korvane) - 1
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    expect(s.message_box(proc) is None, "a message box at the start")
    s.screenshot("odd-files-toolbar")

    # Buttons: the main one, One, Four: the third opens Four's menu, whose
    # item starts.
    open_menu(s, proc, toolbar, 3)
    s.run(["xdotool", "key", "--delay", "150", "f", "Return"], check=True)
    poll("Four's item to start", lambda: log_lines(started))
    expect(log_lines(started) == ["kvfour"], "started: %r" % log_lines(started))
    poll("the menu to close", lambda: menu_window(s, proc, toolbar) is None)

    # Net Search from One's menu: it says which file it could not read.
    open_menu(s, proc, toolbar, 2)
    s.run(["xdotool", "key", "--delay", "150", "n", "Return"], check=True)
    box = poll("Net Search's box", lambda: s.message_box(proc))
    s.screenshot("odd-files-netsearch-box")
    answer_box(s, box, "Return")
    window = poll("the Net Search window",
                  lambda: [w for w in s.korvane_windows(proc, "Net Search") if w["viewable"]])[0]
    s.send_delete_window(window["id"])

    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    skipped = skipped_lines(s, index)
    for name, reason in (("BMENU002.MNU", "named pipe"), ("BMENU003.MNU", "symbolic links"),
                         ("netsrch.ini", "folder"), ("splash-", "named pipe")):
        named = [l for l in skipped if name in l]
        expect(len(named) == 1 and reason in named[0], "%s on standard error: %r" % (name, skipped))
    expect(os.path.islink(s.path("kvane300.dat")), "the settings link was replaced")
    with open(target, "rb") as f:
        expect(f.read() == FIRST_START_OPTIONS, "the settings reached their file through the link")
    for picture in pictures:
        expect(stat.S_ISREG(os.stat(picture).st_mode), "the splash picture is still a pipe")


CHECKS = {
    "own_files_read_only_install": check_own_files_read_only_install,
    "own_files_signal_exit": check_own_files_signal_exit,
    "own_files_odd_files": check_own_files_odd_files,
}
