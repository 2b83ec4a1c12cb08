#!/usr/bin/env python3
"""A stress tool, not a check (ctest does not run it): starts the program
again and again on one private display and clicks a menu button of
shortcuts (.lnk) to desktop entries and special-folder items 0.2 to 2
seconds after each start, while the start is still busy. Run it beside busy
loops to load the machine:

    for i in $(seq 8); do (while :; do :; done) & done

Each run is one line: when the click came, the program's threads and
descriptors then and after, whether the menu showed, how the program ended
(the tool ends it with SIGTERM, which it answers with exit code 0), whether
the X server lived on, and whether SIGPIPE is ignored. A run that ended
otherwise, or whose menu never showed, is written with the program's output
to failures.txt in the artifacts folder.

Options:
  --watch         compiles x_socket_watch.c beside this file and starts the
                  program with it in LD_PRELOAD: a close, dup or shutdown
                  of its X socket by anything but xcb_disconnect aborts it
                  with a backtrace (log: x-socket-watch.log)
  --strace        each start under strace -f (descriptor, network and
                  process calls), one log per start in the artifacts folder
  --session-bus   a session bus of the display's own, as a desktop session
                  has (without one, Qt's first look for the bus runs
                  dbus-launch)

Usage: first_click_stress.py --program-dir DIR [--program-files LIST]
       [--artifacts DIR] [--runs N] [--watch] [--strace] [--session-bus]"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import korvane_e2e as e2e  # noqa: E402
import e2e_menus as menus  # noqa: E402

# The name the program runs under when a wrapper starts it (--strace).
WRAPPED_NAME = "korvane.real"


def shortcut_menu(s):
    """Button 2: shortcuts (.lnk) to desktop entries, then special-folder
    items; button 3 a menu of one item."""
    apps = os.path.join(s.home, "apps")
    links = os.path.join(s.home, "links")
    os.makedirs(apps, exist_ok=True)
    os.makedirs(links, exist_ok=True)
    items = []
    for n in range(6):
        entry = os.path.join(apps, "tool%d.desktop" % n)
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tool %d\nExec=true %%f\nIcon=utilities-terminal\n" % n)
        link = os.path.join(links, "Tool %d.lnk" % n)
        with open(link, "w") as f:
            f.write('[Desktop Entry]\nType=Application\nName=Tool %d\nExec="%s"\nPath=%s\n' % (n, entry, s.home))
        items.append(("Tool %d" % n, link, link))
    menus.make_files(os.path.join(s.home, "Desktop"), ["a-notes.txt", "plan.pdf"])
    os.makedirs(os.path.join(s.env["XDG_DATA_HOME"], "Trash", "files"), exist_ok=True)
    items += [("Desktop Items", "", "CSIDL_DESKTOP"), ("Documents", "", "CSIDL_PERSONAL"),
              ("Recent", "", "CSIDL_RECENT"), ("Drives", "", "CSIDL_DRIVES")]
    folder = e2e.first_start_then_no_menus(s)
    menus.write_menu(os.path.join(folder, "BMENU001.MNU"), "Links", "", items)
    menus.write_menu(os.path.join(folder, "BMENU002.MNU"), "Other", "", [("One", "", "")])


class Wrapped:
    """The program started by a wrapper (strace): the program's own process
    for its windows and signals, the wrapper's end for its exit."""

    def __init__(self, wrapper):
        self.wrapper = wrapper
        self.pid = e2e.poll("the wrapped program", self._program)

    def _program(self):
        """The process named WRAPPED_NAME below the wrapper, not a forked
        child of it (which bears the name too)."""
        procs = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            procs[int(entry)] = (int(stat[stat.rindex(")") + 2:].split()[1]), name)
        for pid, (parent, name) in procs.items():
            if name != WRAPPED_NAME or procs.get(parent, (0, ""))[1] == WRAPPED_NAME:
                continue
            up = parent
            while up > 1:
                if up == self.wrapper.pid:
                    return pid
                up = procs.get(up, (0, ""))[0]
        return None

    def poll(self):
        return self.wrapper.poll()

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)

    def wait(self, timeout=None):
        return self.wrapper.wait(timeout=timeout)

    @property
    def returncode(self):
        return self.wrapper.returncode


def counted(proc, what):
    """How many entries /proc/PID/<what> holds; 0 for a process gone."""
    try:
        return len(os.listdir("/proc/%d/%s" % (proc.pid, what)))
    except OSError:
        return 0


def sigpipe(proc):
    try:
        with open("/proc/%d/status" % proc.pid) as f:
            ignored = int([line for line in f if line.startswith("SigIgn:")][0].split()[1], 16)
    except (OSError, IndexError):
        return "?"
    return "ignored" if ignored & (1 << (signal.SIGPIPE - 1)) else "default"


def one_run(s, toolbar, n, wrapped, report):
    proc = s.start_korvane()
    if wrapped:
        proc = Wrapped(proc)
    start = time.monotonic()
    delay = random.uniform(0.2, 2.0)
    time.sleep(max(0.0, start + delay - time.monotonic()))
    threads, fds = counted(proc, "task"), counted(proc, "fd")
    menus.press(s, menus.button_x(toolbar, 2))
    last_click, clicks = time.monotonic(), 1
    deadline = time.monotonic() + e2e.TIMEOUT
    shown = None
    while time.monotonic() < deadline and proc.poll() is None:
        bar = s.toolbar(proc)
        shown = bar and menus.menu_window(s, proc, bar)
        if shown:
            break
        # A click before the toolbar took clicks opened nothing: once more
        # when the start has finished. A menu takes its time to show: one
        # click in three seconds, or the next would close it again.
        if clicks < 3 and bar and s.minimize_window(proc) and time.monotonic() - last_click > 3:
            menus.press(s, menus.button_x(toolbar, 2))
            last_click, clicks = time.monotonic(), clicks + 1
        time.sleep(0.05)
    alive = proc.poll() is None
    fds_after, pipe = counted(proc, "fd"), sigpipe(proc)
    if alive:
        proc.send_signal(signal.SIGTERM)
        try:
            rc = proc.wait(timeout=e2e.TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = proc.wait()
    else:
        rc = proc.returncode
    xserver = s.procs[0].poll() is None
    with open(os.path.join(s.root, "korvane-%d.log" % (len(s.korvane) - 1)), errors="replace") as f:
        output = f.read()
    good = alive and rc == 0 and shown and xserver
    line = ("run %d: click %.2f s after the start, %d threads and %d descriptors then, %d after, %d click(s), "
            "menu %s, %s, exit %s, X server %s, SIGPIPE %s") % (
        n, delay, threads, fds, fds_after, clicks, "shown" if shown else "NOT shown",
        "alive" if alive else "GONE BEFORE", rc, "alive" if xserver else "DEAD", pipe)
    print(line, flush=True)
    if not good:
        report.write(line + "\n" + output + "\n----\n")
        report.flush()
    return good, xserver


def watch_library(artifacts):
    """x_socket_watch.c compiled into the artifacts folder."""
    library = os.path.join(artifacts, "x_socket_watch.so")
    subprocess.run(["cc", "-O1", "-g", "-shared", "-fPIC", "-o", library, os.path.join(HERE, "x_socket_watch.c"),
                    "-ldl"], check=True)
    return library


def strace_wrapper(artifacts):
    """A script that starts the program, renamed WRAPPED_NAME beside it,
    under strace, one log per start."""
    path = os.path.join(artifacts, "strace-korvane")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec strace -f -tt -e trace=%%desc,%%network,%%process -o "%s/strace.$$" '
                '"$(dirname "$0")/%s" "$@"\n' % (artifacts, WRAPPED_NAME))
    os.chmod(path, 0o755)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--program-files")
    parser.add_argument("--artifacts", default="/tmp/korvane-first-click")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--watch", action="store_true")
    parser.add_argument("--strace", action="store_true")
    parser.add_argument("--session-bus", action="store_true")
    args = parser.parse_args()
    if args.program_files:
        e2e.PROGRAM_FILES = e2e.read_program_files(args.program_files)
    artifacts = os.path.abspath(args.artifacts)
    os.makedirs(artifacts, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    s = e2e.Session(args.program_dir, artifacts, "first-click")
    bus = None
    failures = runs = 0
    try:
        if args.session_bus:
            out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                 env=s.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=e2e.TIMEOUT, check=True).stdout.split()
            s.env["DBUS_SESSION_BUS_ADDRESS"], bus = out[0], int(out[1])
        shortcut_menu(s)
        proc = s.start_korvane()
        toolbar = e2e.started(s, proc)
        s.send_delete_window(s.minimize_window(proc)["id"])
        e2e.expect_ended(proc, "the set-up run")
        if args.strace:
            os.rename(s.path("korvane"), s.path(WRAPPED_NAME))
            shutil.copy(strace_wrapper(artifacts), s.path("korvane"))
        if args.watch:
            s.env["LD_PRELOAD"] = watch_library(artifacts)
            s.env["X_SOCKET_WATCH_LOG"] = os.path.join(artifacts, "x-socket-watch.log")
        with open(os.path.join(artifacts, "failures.txt"), "a") as report:
            for n in range(1, args.runs + 1):
                good, xserver = one_run(s, toolbar, n, args.strace, report)
                runs += 1
                failures += not good
                if not xserver:
                    break
    finally:
        s.close(failed=False)
        if bus:
            os.kill(bus, signal.SIGTERM)
    print("%d of %d runs failed" % (failures, runs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
