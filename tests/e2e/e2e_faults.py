# checks: no_display unix_display signal_exit_saves read_only_folder read_only_install toolbar_border splash_painted self_link_click hostile_menu_files no_process_left refused_program_told_once terminal_program_told_once started_programs_outlive_korvane quoted_file_code_refused own_names_stay_data
"""Faults a new user meets: no display, another spelling of the display, a
logout or kill, a program folder that cannot be written, the toolbar's
border, a link that points at itself, a pipe and a device among the menu
files, no process left to the user, a terminal entry whose program the
kernel refuses, the terminal the program was started from closed, a
document, an entry file and a folder whose names are a shell's commands."""
import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios

import e2e_menus as menus
import e2e_position as position
import e2e_repeats as repeats
import e2e_screen_edge as screen_edge
import e2e_singles as singles
from korvane_e2e import (_die_with_runner, CheckFailed, expect, expect_ended, first_start, FIRST_START_OPTIONS,
                         first_start_then_no_menus, poll, SCREEN_W, spawn, started, TIMEOUT)

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run.sh")


def log_of(s, index):
    with open(os.path.join(s.root, "korvane-%d.log" % index), encoding="utf-8", errors="replace") as f:
        return f.read()


def check_no_display(s):
    """Without an X11 display: one clear line and status 1, from the program
    and from scripts/run.sh (which then builds nothing)."""
    env = {k: v for k, v in s.env.items() if k != "DISPLAY"}
    for what, args, extra in (("the program", [os.path.join(s.prog, "korvane")], {}),
                              ("the program, display gone", [os.path.join(s.prog, "korvane")], {"DISPLAY": ":999"}),
                              ("scripts/run.sh", ["bash", RUN_SCRIPT], {})):
        result = subprocess.run(args, env=dict(env, **extra), stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=TIMEOUT)
        lines = (result.stdout + result.stderr).strip().splitlines()
        expect(result.returncode == 1, "%s ended with %d: %r" % (what, result.returncode, lines))
        expect(len(lines) == 1 and "X11" in lines[0] and "XWayland" in lines[0], "%s said %r" % (what, lines))


def check_unix_display(s):
    """DISPLAY=unix:N and unix:N.0 name the display the running copy is on:
    a start under either spelling hands over and ends."""
    first, _ = first_start(s, "alt+n")
    number = s.display.lstrip(":")
    for spelling in ("unix:" + number, "unix:%s.0" % number):
        log = open(os.path.join(s.root, "korvane-%s.log" % spelling.replace(":", "_")), "w")
        again = spawn([os.path.join(s.prog, "korvane")], env=dict(s.env, DISPLAY=spelling), cwd=s.root,
                      stdout=log, stderr=subprocess.STDOUT)
        log.close()
        s.korvane.append(again)
        expect_ended(again, "a start with DISPLAY=" + spelling)
        expect(first.poll() is None, "the running copy ended")
        expect(s.message_box(first) is None, "the running copy shows a message box")


def check_signal_exit_saves(s):
    """A kill, Ctrl+C or logout runs the normal exit: options and position saved."""
    proc, toolbar = first_start(s, "alt+n")
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        os.remove(s.path("kvane300.dat"))
        position = s.find(s.prog, "toolbarp.dat")
        if position:
            os.remove(position)
        proc.send_signal(sig)
        expect_ended(proc, "the program after signal %d" % sig)
        expect(s.read("kvane300.dat") == FIRST_START_OPTIONS, "options after signal %d: %r" % (sig, s.read("kvane300.dat")))
        saved = s.read("toolbarp.dat")
        left_twips = struct.unpack("<f", saved[:4])[0]
        expect(abs(left_twips - toolbar["x"] * 15) <= 15, "saved left %r for a toolbar at %d px" % (left_twips, toolbar["x"]))
        if sig != signal.SIGINT:
            proc = s.start_korvane()
            poll("the toolbar of the next start", lambda: s.toolbar(proc))
            poll("the next start to finish", lambda: s.minimize_window(proc))


def start_read_only(s):
    """The program in its folder made read-only for it alone (a private
    mount namespace: nothing outside sees the read-only mount)."""
    log = open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w")
    proc = spawn(["unshare", "-m", "sh", "-c",
                  'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$1/korvane"', "sh", s.prog],
                 env=s.env, cwd=s.root, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    s.korvane.append(proc)
    return proc


def close_box(s, box, keys):
    """Answers a box with keys once it holds the keyboard, and waits for it
    to close."""
    s.activate(box["id"])
    s.send_keys(box["id"], keys)
    poll("the message box to close", lambda: not s.info(box["id"])["viewable"])


def check_read_only_folder(s):
    """A first start in a read-only program folder: one box naming the file
    and the reason (then the start-up question), and a box at exit."""
    probe = subprocess.run(["unshare", "-m", "true"], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if probe.returncode != 0:
        raise CheckFailed("cannot make a private mount namespace here: " + probe.stderr.decode())
    proc = start_read_only(s)
    index = len(s.korvane) - 1
    # First the one box about the files it cannot write, then the first
    # start's question; the start then ends without another box.
    box = poll("the box naming the file", lambda: s.message_box(proc))
    os.makedirs(s.artifacts, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(s.artifacts, "read_only_first_box.png")])
    expect(len([l for l in log_of(s, index).splitlines() if "could not write" in l]) >= 1,
           "a box before any write failed")
    close_box(s, box, "Return")
    close_box(s, poll("the start-up question", lambda: s.message_box(proc)), "alt+n")
    poll("the start to finish", lambda: s.minimize_window(proc) and s.toolbar(proc))
    expect(s.message_box(proc) is None, "another box at the first start")
    lines = [l for l in log_of(s, index).splitlines() if "could not write" in l]
    expect(lines and "Read-only file system" in lines[0] and s.prog in lines[0], "standard error: %r" % lines)

    before = len(log_of(s, index).splitlines())
    s.send_delete_window(s.minimize_window(proc)["id"])
    box = poll("the box of the failed save at exit", lambda: s.message_box(proc))
    shot = os.path.join(s.artifacts, "read_only_exit_box.png")
    s.run(["import", "-window", "root", shot])
    close_box(s, box, "Return")
    expect_ended(proc, "the program")
    at_exit = log_of(s, index).splitlines()[before:]
    expect(any("could not write" in l and "kvane300.dat" in l and "Read-only" in l for l in at_exit),
           "no line for the failed save at exit: %r" % at_exit)


def check_read_only_install(s):
    """Installed for several people as the README says: a first start by
    the folder's owner, ended by Exit, then the folder read-only. A run that
    changes nothing, ended by Exit, shows no box and writes nothing, twice
    in a row; a run switched to full screen says once, at its exit, that
    its settings are lost, and nothing of the toolbar's position, which it
    did not change. Another person's screen is narrower: the start fits the
    owner's place onto it, and a run that moves nothing ends without a box
    there too, twice; one where the person drags the toolbar says once, at
    its exit, that the toolbar's position is lost, twice."""
    probe = subprocess.run(["unshare", "-m", "true"], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if probe.returncode != 0:
        raise CheckFailed("cannot make a private mount namespace here: " + probe.stderr.decode())
    proc, toolbar = first_start(s, "alt+n")
    menus.main_menu_item(s, proc, toolbar, 9)  # Exit
    expect_ended(proc, "the owner's first run")
    saved = {name: s.read(name) for name in ("kvane300.dat", "toolbarp.dat")}
    owners_left = struct.unpack("<f", saved["toolbarp.dat"][:4])[0]

    def failed_writes(index):
        return [l for l in log_of(s, index).splitlines() if "could not write" in l]

    def quiet_runs(screen, fits):
        for run in (1, 2):
            what = "run %d on the %s screen" % (run, screen)
            proc = start_read_only(s)
            index = len(s.korvane) - 1
            toolbar = started(s, proc)
            fits(what, toolbar)
            expect(s.message_box(proc) is None, "%s: a box at the start" % what)
            menus.main_menu_item(s, proc, toolbar, 9)  # Exit
            # A box would hold the exit until answered.
            poll("%s to end or show a box" % what, lambda: proc.poll() is not None or s.message_box(proc))
            expect(proc.poll() is not None, "%s shows a box at its exit" % what)
            expect_ended(proc, what)
            expect(not failed_writes(index), "%s: %r" % (what, failed_writes(index)))
            for name, bytes_ in saved.items():
                expect(s.read(name) == bytes_, "%s: %s changed" % (what, name))

    quiet_runs("owner's", lambda what, toolbar: None)

    proc = start_read_only(s)
    index = len(s.korvane) - 1
    toolbar = started(s, proc)
    position.main_menu(s, proc, toolbar, "f")  # Full Screen
    poll("the toolbar in full screen", lambda: (s.toolbar(proc) or {}).get("w") == SCREEN_W)
    expect(s.message_box(proc) is None, "a box before the exit")
    s.send_delete_window(s.minimize_window(proc)["id"])
    box = poll("the box of the settings lost at exit", lambda: s.message_box(proc))
    s.screenshot("read-only-install-exit-box")
    close_box(s, box, "Return")
    expect_ended(proc, "the run switched to full screen")
    lines = failed_writes(index)
    expect(len(lines) == 1 and "kvane300.dat" in lines[0] and "settings of this run are lost" in lines[0],
           "standard error at the exit: %r" % lines)

    def on_the_narrower_screen(output):
        screen_edge.xrandr(s, "--output", output, "--mode", "%dx%d" % (screen_edge.SMALL_W, screen_edge.SMALL_H))
        poll("the narrower screen", lambda: screen_edge.screen_size(s) == (screen_edge.SMALL_W, screen_edge.SMALL_H))

        def fitted(what, toolbar):
            expect(0 <= toolbar["x"] and toolbar["x"] + toolbar["w"] <= screen_edge.SMALL_W,
                   "%s: the toolbar at %r" % (what, toolbar))
            expect(abs(toolbar["x"] * 15 - owners_left) >= 15,
                   "%s: the toolbar stands at the owner's place %r" % (what, owners_left))

        quiet_runs("narrower", fitted)

        # The owner has since taken the single buttons out: the strip's
        # last pixels are the surface that drags it.
        menu_folder = s.path("Menus")
        for name in os.listdir(menu_folder):
            if name.upper().endswith(".BTN"):
                os.remove(os.path.join(menu_folder, name))
        for run in (1, 2):
            what = "run %d with a move" % run
            proc = start_read_only(s)
            index = len(s.korvane) - 1
            toolbar = started(s, proc)
            fitted(what, toolbar)
            moved = position.drag_to_the_left(s, proc, toolbar, 100, "%s: the toolbar to move" % what)
            expect(s.message_box(proc) is None, "%s: a box before the exit" % what)
            menus.main_menu_item(s, proc, moved, 9)  # Exit
            box = poll("%s: the box of the position lost at exit" % what, lambda: s.message_box(proc))
            s.screenshot("read-only-install-moved-exit-box-%d" % run)
            close_box(s, box, "Return")
            expect_ended(proc, what)
            lines = failed_writes(index)
            expect(len(lines) == 1 and "toolbarp.dat" in lines[0] and "position of this run is lost" in lines[0],
                   "%s: standard error at the exit: %r" % (what, lines))
            for name, bytes_ in saved.items():
                expect(s.read(name) == bytes_, "%s: %s changed" % (what, name))

    screen_edge.with_small_mode(s, on_the_narrower_screen)


def check_toolbar_border(s):
    """The 1-pixel border: drawn at the bottom, left and right edges of the
    toolbar (its top lies above the screen), one pixel wide, with the
    buttons inside it."""
    proc, toolbar = first_start(s, "alt+n")
    os.makedirs(s.artifacts, exist_ok=True)
    shot = os.path.join(s.artifacts, "toolbar_border.png")
    top = -toolbar["y"]  # window rows above the screen's edge
    w, h = toolbar["w"], toolbar["h"] - top
    crop = "%dx%d+%d+0" % (w, h, toolbar["x"])

    def settled():
        """Two grabs in a row alike: the toolbar has finished drawing."""
        s.run(["import", "-window", "root", "-crop", crop, "+repage", shot], check=True)
        pixels = s.run(["convert", shot, "-depth", "8", "txt:-"])
        same = getattr(settled, "last", None) == pixels
        settled.last = pixels
        return pixels if same else None

    grid = {}
    for line in poll("the toolbar to finish drawing", settled).splitlines()[1:]:
        at, _, rest = line.partition(":")
        x, y = (int(v) for v in at.split(","))
        grid[(x, y)] = rest.split("#")[1][:6]
    border = grid[(0, h - 1)]
    inside = grid[(w // 2, 1)]
    expect(border != inside, "no border: the edge has the face colour %s" % inside)
    for x in range(w):
        expect(grid[(x, h - 1)] == border, "bottom edge at x %d is %s, not %s" % (x, grid[(x, h - 1)], border))
    for y in range(h):
        expect(grid[(0, y)] == border and grid[(w - 1, y)] == border, "side edges at row %d" % (y + top))
    expect(any(grid[(1, y)] != border for y in range(h)), "a border two pixels wide")
    expect(proc.poll() is None, "the program ended")


def check_splash_painted(s):
    """The splash screen shows its look from the moment it is mapped, not a
    black box while the start goes on."""
    proc = s.start_korvane()
    os.makedirs(s.artifacts, exist_ok=True)
    shot = os.path.join(s.artifacts, "splash.png")

    def splash():
        for w in s.windows():
            if w["title"] == "korvane-launcher" and w["w"] > 200 and 20 < w["h"] < 120:
                if s.info(w["id"])["viewable"] and s.pid_of(w["id"]) == proc.pid:
                    return w
        return None

    found = poll("the splash screen", splash, interval=0.005)
    s.run(["import", "-window", found["id"], shot], check=True)
    mean = float(s.run(["convert", shot, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"]))
    expect(mean > 0.5, "the splash is dark when first seen (mean grey %.2f)" % mean)
    s.answer(proc, "alt+n")
    poll("the toolbar", lambda: s.toolbar(proc))


def start_with_singles(s, buttons, start=None):
    """A first start, ended; then a start (by `start` where given) with one
    menu button and the single buttons (title, command) started by one
    click. Returns the process and the toolbar."""
    menus = first_start_then_no_menus(s)
    with open(os.path.join(menus, "BMENU001.MNU"), "wb") as f:
        f.write(singles.record("Tools", "", ""))
    for n, (title, command) in enumerate(buttons, 1):
        with open(os.path.join(menus, "BMENU%03d.BTN" % n), "wb") as f:
            f.write(singles.record(title, "", command))
    with open(s.path("kvane300.dat"), "wb") as f:
        f.write(singles.with_option(FIRST_START_OPTIONS, 11, True))
    proc = start() if start else s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    return proc, toolbar


def check_self_link_click(s):
    """A single button whose command is a desktop entry linking to itself,
    clicked twice: each click ends in one box that names the link (the
    shell follows a few links, then refuses), no Open With dialog, and the
    program runs on; the toolbar then still starts the next button."""
    log = os.path.join(s.home, "started.log")
    link = os.path.join(s.home, "self.desktop")
    with open(link, "w") as f:
        f.write("[Desktop Entry]\nType=Link\nName=Self\nURL=file://%s\n" % link)
    proc, toolbar = start_with_singles(s, [("Self", link), ("Marker", singles.recorder(s, "marker", log))])

    for click in (1, 2):
        singles.click(s, singles.single_button_middle(toolbar, 1))
        box = poll("the box of click %d" % click, lambda: s.message_box(proc))
        if click == 1:
            os.makedirs(s.artifacts, exist_ok=True)
            s.run(["import", "-window", "root", os.path.join(s.artifacts, "self_link_box.png")])
        expect(proc.poll() is None, "the program ended after click %d" % click)
        expect(not [w for w in s.korvane_windows(proc, "Open With") if w["viewable"]],
               "an Open With dialog after click %d" % click)
        s.activate(box["id"])
        s.send_keys(box["id"], "Return")
        poll("the box of click %d to close" % click, lambda: not s.info(box["id"])["viewable"])

    singles.click(s, singles.single_button_middle(toolbar, 2))
    poll("the next button to start", lambda: "marker" in singles.lines(log))
    expect(singles.lines(log) == ["marker"], "started: %r" % singles.lines(log))
    expect(s.message_box(proc) is None, "a box after the next button started")
    expect(proc.poll() is None and s.toolbar(proc), "the program or its toolbar is gone")


def one_box_and_no_open_with(s, proc, what):
    """Waits for the one box of `what`, answers it, and finds the program
    running and no Open With dialog after it."""
    box = poll("the box of %s" % what, lambda: s.message_box(proc))
    expect(proc.poll() is None, "the program ended after %s" % what)
    s.activate(box["id"])
    s.send_keys(box["id"], "Return")
    poll("the box of %s to close" % what, lambda: not s.info(box["id"])["viewable"])
    expect(not [w for w in s.korvane_windows(proc, "Open With") if w["viewable"]],
           "an Open With dialog after %s" % what)


def empty_loader_binary(loader=b""):
    """/bin/true naming a loader whose name is empty, or `loader` where
    given (a missing one): the kernel refuses it (and a shell handed it
    would run the lines after it)."""
    with open("/bin/true", "rb") as f:
        binary = bytearray(f.read())
    phoff, = struct.unpack_from("<Q", binary, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", binary, 0x36)
    for i in range(phnum):
        at = phoff + i * phentsize
        if struct.unpack_from("<I", binary, at)[0] == 3:  # PT_INTERP
            offset, = struct.unpack_from("<Q", binary, at + 8)
            size, = struct.unpack_from("<Q", binary, at + 32)
            expect(len(loader) < size, "/bin/true's loader part holds no name of %d bytes" % len(loader))
            binary[offset:offset + size] = loader + bytes(size - len(loader))
            return bytes(binary)
    raise CheckFailed("/bin/true names no loader")


def i386_binary():
    """The smallest 32-bit x86 program: exit(0) through the 32-bit call."""
    code = b"\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80"
    base, ehdr, phdr = 0x08048000, 52, 32
    header = struct.pack("<4sBBBBB7sHHIIIIIHHHHHH", b"\x7fELF", 1, 1, 1, 0, 0, bytes(7), 2, 3, 1,
                         base + ehdr + phdr, ehdr, 0, 0, ehdr, phdr, 1, 0, 0, 0)
    size = ehdr + phdr + len(code)
    part = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
    return header + part + code


def kernel_runs(path):
    """Whether the kernel itself runs `path` (its own exec, no shell)."""
    try:
        subprocess.run([path], check=False)
        return True
    except OSError:
        return False


def check_refused_program_told_once(s):
    """Menu items naming programs the kernel refuses, each file going on
    with a line a shell would run: a binary whose loader's name is empty,
    a desktop entry naming it, and a 32-bit program (refused where this
    kernel runs none). Each chosen twice: one box each, no Open With, no
    shell ever runs their lines; the program runs on and the next item
    starts."""
    log = os.path.join(s.home, "started.log")
    other = menus.arguments_recorder(s, "kvother", log)
    canary = os.path.join(s.home, "shelled")
    touch = ("\ntouch '%s'\n" % canary).encode()
    bin_folder = os.path.join(s.home, "bin")
    programs = []
    for name, content in (("no loader", empty_loader_binary()), ("i386 program", i386_binary())):
        path = os.path.join(bin_folder, name)
        with open(path, "wb") as f:
            f.write(content + touch)
        os.chmod(path, 0o755)
        programs.append(path)
    entry = os.path.join(s.home, "apps", "no loader.desktop")
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=No Loader\nExec="%s" %%F\n' % programs[0])
    # Menus of three items each, the first of each the fence.
    refused = [programs[0], entry] + ([programs[1]] if not kernel_runs(programs[1]) else [])
    pairs = [refused[i:i + 2] for i in range(0, len(refused), 2)]
    menu_files = {}
    for m, pair in enumerate(pairs):
        items = [("Other", "", other)] + [(os.path.basename(p), "", p) for p in pair]
        items += [("Other", "", other)] * (3 - len(items))
        menu_files["BMENU%03d.MNU" % (m + 1)] = ("Menu %d" % (m + 1), "", items)
    proc, toolbar = menus.restart_with(s, menu_files)

    for round_ in range(2):
        for m, pair in enumerate(pairs):
            for n, path in enumerate(pair, start=2):
                repeats.choose_item(s, proc, toolbar, n, button=m + 2)
                one_box_and_no_open_with(s, proc, "%s, start %d" % (os.path.basename(path), round_ + 1))
    # The fence: the first item starts, after every start above.
    repeats.choose_item(s, proc, toolbar, 1)
    poll("the first item to start", lambda: menus.log_lines(log) == ["kvother"])
    expect(s.message_box(proc) is None, "a second box")
    expect(not os.path.exists(canary), "a shell ran the lines of a program the kernel refused")


def executable(path, content):
    with open(path, "wb") as f:
        f.write(content)
    os.chmod(path, 0o755)
    return path


def check_terminal_program_told_once(s):
    """Single buttons naming desktop entries that ask for a terminal
    (Terminal=true) whose programs the kernel refuses, each file going on
    with a line a shell would run: a missing program (a blank in its
    name), a file beginning with ELF's mark, a text with the executable
    bit, a binary whose loader is missing. Each clicked twice: one box
    each, no Open With, no terminal started, no shell ran their lines. A
    last button's entry names a script the kernel runs: each click runs it
    in a real terminal."""
    log = os.path.join(s.home, "started.log")
    canary = os.path.join(s.home, "shelled")
    touch = ("\ntouch '%s'\n" % canary).encode()
    bin_folder = os.path.join(s.home, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    # The terminal found first on the PATH notes each start, then opens
    # xterm to run the command.
    terminals = os.path.join(s.home, "terminals.log")
    wrapper = os.path.join(s.home, "terminal")
    os.makedirs(wrapper)
    executable(os.path.join(wrapper, "xdg-terminal-exec"),
               ('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\nexec xterm -e "$@"\n' % terminals).encode())
    s.env["PATH"] = wrapper + ":" + s.env["PATH"]
    programs = [
        os.path.join(bin_folder, "not here"),
        executable(os.path.join(bin_folder, "elf text"), b"\177ELF" + touch),
        executable(os.path.join(bin_folder, "plain text"), b"echo" + touch),
        executable(os.path.join(bin_folder, "no loader"), empty_loader_binary(b"/nonexistent/ld.so") + touch),
        singles.recorder(s, "in terminal", log),
    ]
    apps = os.path.join(s.home, "apps")
    os.makedirs(apps)
    buttons = []
    for n, program in enumerate(programs, 1):
        entry = os.path.join(apps, "in terminal %d.desktop" % n)
        with open(entry, "w") as f:
            f.write('[Desktop Entry]\nType=Application\nName=T%d\nTerminal=true\nExec="%s" %%F\n' % (n, program))
        buttons.append(("T%d" % n, entry))
    proc, toolbar = start_with_singles(s, buttons)

    for round_ in range(2):
        for n, program in enumerate(programs[:-1], 1):
            singles.click(s, singles.single_button_middle(toolbar, n))
            one_box_and_no_open_with(s, proc, "%s, start %d" % (os.path.basename(program), round_ + 1))
            expect(menus.log_lines(terminals) == [], "a terminal was started: %r" % menus.log_lines(terminals))
    for click in (1, 2):
        singles.click(s, singles.single_button_middle(toolbar, len(programs)))
        poll("the terminal's program, click %d" % click, lambda: singles.lines(log) == ["in terminal"] * click)
    expect(menus.log_lines(terminals) == [programs[-1]] * 2, "terminals: %r" % menus.log_lines(terminals))
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")
    expect(not os.path.exists(canary), "a shell ran the lines of a program the kernel refused")


def start_on_a_terminal(s):
    """The program started as from a terminal: leading a session and a
    process group of its own, a new pseudo-terminal its controlling
    terminal and its standard input (its output goes to its log). Returns
    a function that starts it, and the list into which each start puts the
    terminal's master side."""
    masters = []

    def start():
        master, slave = os.openpty()

        def on_the_terminal():
            _die_with_runner()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w") as log:
            proc = subprocess.Popen([os.path.join(s.prog, "korvane")], env=s.env, cwd=s.root, stdin=slave,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=on_the_terminal)
        os.close(slave)
        s.korvane.append(proc)
        masters.append(master)
        return proc

    return start, masters


def check_started_programs_outlive_korvane(s):
    """The program started from a terminal, a single button clicked twice
    starting a program that waits; then Ctrl+C typed in that terminal, or
    the terminal closed: the program ends, and a SIGINT and a SIGHUP to its
    process group follow. Each program started lives on and answers.
    Twice each."""
    pids = os.path.join(s.home, "waiters.log")
    answers = os.path.join(s.home, "answers.log")
    waiter = executable(os.path.join(s.home, "waiter"), (
        "#!%s\nimport os, signal\n"
        "def answer(*_):\n    with open(%r, 'a') as f:\n        f.write('%%d\\n' %% os.getpid())\n"
        "signal.signal(signal.SIGUSR1, answer)\n"
        "with open(%r, 'a') as f:\n    f.write('%%d\\n' %% os.getpid())\n"
        "while True:\n    signal.pause()\n" % (sys.executable, answers, pids)).encode())
    start, masters = start_on_a_terminal(s)
    started_pids = []
    try:
        for round_, how in enumerate(("Ctrl+C", "the terminal closed") * 2, 1):
            if round_ == 1:
                proc, toolbar = start_with_singles(s, [("Waiter", waiter)], start)
            else:
                proc = start()
                toolbar = started(s, proc)
            expect(os.getpgid(proc.pid) == proc.pid == os.getsid(proc.pid), "the program leads no group")
            for click in (1, 2):
                singles.click(s, singles.single_button_middle(toolbar, 1))
                count = len(started_pids) + 1
                poll("the waiter of click %d" % click, lambda: len(menus.log_lines(pids)) == count)
                started_pids.append(int(menus.log_lines(pids)[-1]))
            if how == "Ctrl+C":
                os.write(masters[-1], b"\x03")
            else:
                os.close(masters.pop())
            try:
                proc.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                raise CheckFailed("the program did not end after %s" % how)
            for sig in (signal.SIGINT, signal.SIGHUP):
                try:
                    os.killpg(proc.pid, sig)
                except ProcessLookupError:
                    pass  # nothing of the group is left
            if masters:
                os.close(masters.pop())
            for pid in started_pids[-2:]:
                try:
                    os.kill(pid, signal.SIGUSR1)
                except ProcessLookupError:
                    raise CheckFailed("a program started from the program ended after %s" % how)
                poll("the waiter %d to answer after %s" % (pid, how),
                     lambda: str(pid) in menus.log_lines(answers))
    finally:
        for master in masters:
            os.close(master)
        for pid in started_pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def check_quoted_file_code_refused(s):
    """A text document named to be a shell's commands
    ("a;cd;touch${IFS}pwned;.txt"), whose default application runs it
    through a shell's script with the file code inside its quotes
    (sh -c 'cat %f'), chosen twice as a menu item and twice as an item of
    the Desktop's folder: each time one box says why the application was
    not started, then Open With offers the document to another program;
    no shell ever runs the name, and the menu's next item starts after all
    of them."""
    desk = os.path.join(s.home, "Desktop")
    canaries = [os.path.join(s.home, "pwned"), os.path.join(desk, "pwned")]

    def no_shell_ran(what):
        expect(not any(os.path.exists(c) for c in canaries), "a shell ran the name, %s" % what)

    repeats.told_then_open_with(s, "[Desktop Entry]\nType=Application\nName=Kv Cat\n"
                                "Exec=/bin/sh -c 'cat %f > /dev/null'\n", "text/plain",
                                "a;cd;touch${IFS}pwned;.txt", b"notes\n", "quoted-file-code", no_shell_ran)
    no_shell_ran("at the end")


def check_own_names_stay_data(s):
    """Desktop entries whose Exec puts their own path (%k) inside a shell's
    script, in its double quotes: one whose file is named
    x"$(cd;touch${IFS}pwned)"y.desktop (sh -c 'prog "%k"'), one in a
    folder named odd$(cd;touch${IFS}pwned) (sh -c 'cd "$(dirname "%k")"
    && ./run'), each chosen twice from a menu: one box each, no Open
    With, no shell ran the names. The same careful script in a tidy
    folder starts its program each time (the session's own folder has a
    blank in its name, which a shell reads: that one lies in /tmp)."""
    canary = os.path.join(s.home, "pwned")
    log = os.path.join(s.home, "started.log")
    apps = os.path.join(s.home, "apps")
    recorder = singles.recorder(s, "kvfile", log)
    careful = "Exec=/bin/sh -c 'cd \"$(dirname \"%k\")\" && ./run'\n"
    tidy = tempfile.mkdtemp(prefix="kv_tidy_", dir="/tmp")
    try:
        entries = []
        for folder, name, exec_ in ((apps, 'x"$(cd;touch${IFS}pwned)"y.desktop',
                                     "Exec=/bin/sh -c '\"%s\" \"%%k\"'\n" % recorder),
                                    (os.path.join(apps, "odd$(cd;touch${IFS}pwned)"), "run.desktop", careful),
                                    (tidy, "run.desktop", careful)):
            os.makedirs(folder, exist_ok=True)
            executable(os.path.join(folder, "run"),
                       ('#!/bin/sh\nprintf "%%s\\n" "$PWD" >> "%s"\n' % log).encode())
            entries.append(os.path.join(folder, name))
            with open(entries[-1], "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Kv Own\n" + exec_)
        items = [("Named", "", entries[0]), ("In odd", "", entries[1]), ("Tidy", "", entries[2])]
        proc, toolbar = menus.restart_with(s, {"BMENU001.MNU": ("Tools", "", items)})
        for round_ in range(2):
            for item, what in ((1, "the entry named to be commands"), (2, "the entry in a folder named so")):
                repeats.choose_item(s, proc, toolbar, item)
                if round_ == 0:
                    poll("the box of %s" % what, lambda: s.message_box(proc))
                    menus.screenshot(s, "own-names-box-%d" % item)
                one_box_and_no_open_with(s, proc, "%s, start %d" % (what, round_ + 1))
                expect(not os.path.exists(canary), "a shell ran a name, %s, start %d" % (what, round_ + 1))
        for click in (1, 2):
            repeats.choose_item(s, proc, toolbar, 3)
            poll("the tidy entry's program, start %d" % click, lambda: menus.log_lines(log) == [tidy] * click)
        expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")
        expect(not os.path.exists(canary), "a shell ran a name")
    finally:
        shutil.rmtree(tidy, ignore_errors=True)


def tasks_of(uid):
    """How many tasks (threads of every process) the user `uid` runs."""
    count = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.stat("/proc/" + pid).st_uid == uid:
                count += len(os.listdir("/proc/%s/task" % pid))
        except OSError:
            pass  # ended meanwhile
    return count


def user_of_its_own():
    """A user id no process on the machine runs as, and no other check
    takes while this one runs (it comes from this check's own process
    id): the kernel counts a limit of processes over every process of the
    user, so a shared user (nobody) would count what other checks and
    programs run."""
    uid = 1000000 + os.getpid()
    expect(tasks_of(uid) == 0, "user %d already runs processes" % uid)
    return uid


def check_no_process_left(s):
    """Another user whose limit of processes is reached while the program
    runs: a menu item naming a program, and one naming a document, chosen
    twice each, are told in one box each, no Open With follows, and the
    program runs on; once a process may be made again, the program
    starts."""
    user, limit = user_of_its_own(), 64
    log = os.path.join(s.home, "started.log")
    program = menus.arguments_recorder(s, "kvstarted", log)
    notes = os.path.join(s.home, "notes.txt")
    with open(notes, "w") as f:
        f.write("notes\n")
    os.chmod(s.root, 0o755)
    subprocess.run(["chown", "-R", "%d:%d" % (user, user), s.prog, s.home, s.env["TMPDIR"]], check=True)

    def start():
        with open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w") as out:
            proc = spawn(["prlimit", "--nproc=%d" % limit, os.path.join(s.prog, "korvane")], env=s.env,
                         cwd=s.home, user=user, group=user, stdout=out, stderr=subprocess.STDOUT)
        s.korvane.append(proc)
        return proc

    proc = start()
    s.answer(proc, "alt+n")
    poll("the toolbar of the first start", lambda: s.toolbar(proc))
    proc.send_signal(signal.SIGTERM)
    expect_ended(proc, "the first start")
    menus.write_menu(s.path("Menus", "BMENU001.MNU"), "Tools", "", [("Program", "", program), ("Notes", "", notes)])
    subprocess.run(["chown", "-R", "%d:%d" % (user, user), s.prog], check=True)
    proc = start()
    toolbar = poll("the toolbar", lambda: s.toolbar(proc))
    sleepers = []

    def fill():
        """Every process of the user's that may still be made is taken by
        others, made by this check (whose own start the limit does not
        bind); topped up before each start, since a thread of the
        program's may have ended meanwhile."""
        while tasks_of(user) < limit:
            sleepers.append(spawn(["sleep", "600"], user=user, group=user))
            s.procs.append(sleepers[-1])

    for round_ in range(2):
        for n, what in ((1, "program"), (2, "document")):
            fill()
            repeats.choose_item(s, proc, toolbar, n, count=2)
            one_box_and_no_open_with(s, proc, "the %s's start %d" % (what, round_ + 1))
    expect(menus.log_lines(log) == [], "started: %r" % menus.log_lines(log))
    for sleeper in sleepers:
        sleeper.kill()
        sleeper.wait()
    repeats.choose_item(s, proc, toolbar, 1, count=2)
    poll("the program to start", lambda: menus.log_lines(log) == ["kvstarted"])
    expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended, after the start")


def resident_kib(proc):
    with open("/proc/%d/status" % proc.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def check_hostile_menu_files(s):
    """A named pipe and a link to /dev/zero among the menu files: the start
    neither waits on the pipe nor reads the device without end; it shows
    the toolbar, names each file once on standard error, and a SIGTERM
    ends it as usual."""
    proc, _ = first_start(s, "alt+n")
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the first start")
    menus = s.path("Menus")
    pipe = os.path.join(menus, "BMENU090.MNU")
    device = os.path.join(menus, "BMENU091.MNU")
    os.mkfifo(pipe)
    os.symlink("/dev/zero", device)
    os.mkfifo(os.path.join(menus, "BMENU090.BTN"))

    proc = s.start_korvane()
    index = len(s.korvane) - 1
    poll("the toolbar", lambda: s.toolbar(proc))
    poll("the start to finish", lambda: s.minimize_window(proc))
    os.makedirs(s.artifacts, exist_ok=True)
    s.run(["import", "-window", "root", os.path.join(s.artifacts, "hostile_menu_files.png")])
    expect(resident_kib(proc) < 200 * 1024, "the program grew to %d KiB" % resident_kib(proc))
    expect(s.message_box(proc) is None, "a message box at the start")
    skipped = [l for l in log_of(s, index).splitlines() if "skipped" in l]
    # The toolbar renumbers its menu files: the files keep their kinds, not
    # their numbers.
    named = [l for l in skipped if "Menus" in l]
    expect(len([l for l in named if ".MNU\": It is a named pipe" in l]) == 1 and
           len([l for l in named if ".MNU\": It is a device" in l]) == 1 and
           len([l for l in named if ".BTN\": It is a named pipe" in l]) == 1 and len(set(named)) == len(named) == 3,
           "standard error: %r" % skipped)
    proc.send_signal(signal.SIGTERM)
    expect_ended(proc, "the program after SIGTERM")


CHECKS = {
    "splash_painted": check_splash_painted,
    "no_display": check_no_display,
    "unix_display": check_unix_display,
    "signal_exit_saves": check_signal_exit_saves,
    "read_only_folder": check_read_only_folder,
    "read_only_install": check_read_only_install,
    "toolbar_border": check_toolbar_border,
    "self_link_click": check_self_link_click,
    "hostile_menu_files": check_hostile_menu_files,
    "no_process_left": check_no_process_left,
    "refused_program_told_once": check_refused_program_told_once,
    "terminal_program_told_once": check_terminal_program_told_once,
    "started_programs_outlive_korvane": check_started_programs_outlive_korvane,
    "quoted_file_code_refused": check_quoted_file_code_refused,
    "own_names_stay_data": check_own_names_stay_data,
}
