# checks: main_menu_modes full_screen_reserves_top band_on_every_workspace auto_hide_gives_edge_back normal_restores_saved_left auto_hide_returns_at_top_edge auto_hide_returns_when_idle drag_moves_and_saves date_in_full_screen task_list_entries
"""Where the toolbar sits: full screen with its reserved top edge, Auto Hide,
normal mode at the saved place, dragging the strip, the date label, and
which of the program's windows task lists and pagers show.

The modes are chosen from the main menu, and in the settings file before a
start (the options persist from run to run, as the menu's commands leave
them)."""

import glob
import os
import struct
import subprocess
import time

from korvane_e2e import SCREEN_W, CheckFailed, expect, expect_ended, first_start, options, poll, spawn, started

BASE = (1, 2, 4, 16, 21, 24, 32)  # the options a first start leaves, with the date label on
BAND = 17  # a 24 px toolbar whose top lies 6 px above the screen reserves 17 rows


def restart(s, proc, opts, left_twips=None, drop_single_buttons=False):
    """Ends the running copy as a taskbar would, sets the options (and the
    saved place) and starts the program again."""
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    with open(s.path("kvane300.dat"), "wb") as f:
        f.write(options(*opts))
    if left_twips is not None:
        with open(s.path("toolbarp.dat"), "wb") as f:
            f.write(struct.pack("<f", left_twips))
    if drop_single_buttons:
        menus = s.path("Menus")
        for name in os.listdir(menus):
            if name.upper().endswith(".BTN"):
                os.remove(os.path.join(menus, name))
    again = s.start_korvane()
    toolbar = poll("the toolbar", lambda: s.toolbar(again))
    poll("the start to finish", lambda: s.minimize_window(again))
    return again, toolbar


def workarea_tops(s):
    """The top of the work area on each workspace: _NET_WORKAREA holds x, y,
    width and height for every one."""
    text = s.run(["xprop", "-root", "_NET_WORKAREA"])
    if "=" not in text:
        return []
    return [int(v) for v in text.split("=", 1)[1].split(",")[1::4]]


def workarea_top(s):
    """The top of the work area, the same on every workspace (the toolbar
    stands on all of them, and so does the band it reserves); None while
    the workspaces differ."""
    tops = workarea_tops(s)
    return tops[0] if tops and len(set(tops)) == 1 else None


def maximise(s, wid):
    """Asks the window manager to maximise a window, as its title-bar button
    does: a _NET_WM_STATE client message to the root window."""
    add, from_application = 1, 1
    s.send_client_message(wid, b"_NET_WM_STATE", [add, b"_NET_WM_STATE_MAXIMIZED_VERT",
                                                  b"_NET_WM_STATE_MAXIMIZED_HORZ", from_application], to_root=True)


def screenshot(s, name):
    os.makedirs(s.artifacts, exist_ok=True)
    shot = os.path.join(s.artifacts, name + ".png")
    s.run(["import", "-window", "root", shot])
    return shot


def dark_pixels(shot, x, y, w, h):
    """How many pixels of the rectangle are darker than mid-grey."""
    out = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-colorspace", "Gray",
                          "-threshold", "50%", "-negate", "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, timeout=20).stdout
    return int(round(float(out or "0")))


def full_screen(s):
    proc, _ = first_start(s, "alt+n")
    return restart(s, proc, BASE + (14,))


def main_menu(s, proc, toolbar, letter):
    """Chooses a main-menu command by its first letter: a click on the first
    button opens the menu, the letter finds the command, Enter runs it."""
    s.run(["xdotool", "mousemove", str(toolbar["x"] + 10), "6"], check=True)
    s.run(["xdotool", "click", "1"], check=True)
    menu = poll("the main menu", lambda: [w for w in s.korvane_windows(proc)
                                          if w["viewable"] and w["override"] and w["h"] > 100])[0]
    s.hold_focus(menu["id"])
    s.run(["xdotool", "key", letter, "Return"], check=True)
    poll("the main menu to close", lambda: not s.info(menu["id"])["viewable"])


def check_main_menu_modes(s):
    proc, _ = first_start(s, "alt+n")
    proc, toolbar = restart(s, proc, BASE, left_twips=3000.0)
    expect(toolbar["x"] == 200, "normal toolbar at %d, not at its saved 200 px" % toolbar["x"])
    steps = [("f", "Full Screen", BAND, True), ("a", "Auto Hide on", 0, True), ("a", "Auto Hide off", BAND, True),
             ("n", "Normal", 0, False)]
    for letter, what, band, screen_wide in steps:
        main_menu(s, proc, toolbar, letter)
        poll("the work area after %s" % what, lambda: workarea_top(s) == band)
        toolbar = poll("the toolbar after %s" % what, lambda: s.toolbar(proc))
        if screen_wide:
            expect(toolbar["x"] == 0 and toolbar["w"] == SCREEN_W, "%s: toolbar at %r" % (what, toolbar))
        else:
            expect(toolbar["x"] == 200 and toolbar["w"] < SCREEN_W, "%s: toolbar at %r" % (what, toolbar))
        expect(toolbar["y"] == -6, "%s: toolbar at %r" % (what, toolbar))


def maximised_xterm(s, title):
    """Starts an xterm on the workspace shown, has the window manager
    maximise it and returns it, with the top of its frame ("frame_top").
    The window manager sets the maximised state before it has moved and
    sized the frame and changed its extents (a maximised frame has no
    border): the window is read again until it is maximised and its frame
    starts right below the band, or until the time-out, when the last
    reading is returned for the caller to tell."""
    xterm = spawn(["xterm", "-title", title, "-geometry", "60x10+300+300"], env=s.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(xterm)
    win = poll("the xterm " + title, lambda: [
        w for w in s.windows() if w["title"] == title and s.info(w["id"])["viewable"]])[0]
    maximise(s, win["id"])
    xd, wid = s.xdisplay, int(win["id"], 16)
    last = [None]

    def below_band():
        state, extents, now = xd.prop(wid, "_NET_WM_STATE"), xd.prop(wid, "_NET_FRAME_EXTENTS"), xd.window(wid)
        if not (state and extents and now and len(extents[1]) == 4):
            return False
        now["frame_top"] = now["y"] - extents[1][2]
        last[0] = now
        return "_NET_WM_STATE_MAXIMIZED_VERT" in [xd.atom_name(a) for a in state[1]] and now["frame_top"] == BAND
    try:
        poll("the maximised xterm's frame right below the band", below_band)
    except CheckFailed:
        expect(last[0] is not None, "the xterm %s has no frame" % title)
    win = last[0]
    expect(win["h"] > 500, "the xterm was not maximised: %r" % win)
    return win


def check_full_screen_reserves_top(s):
    proc, toolbar = full_screen(s)
    expect(toolbar["x"] == 0 and toolbar["w"] == SCREEN_W and toolbar["y"] == -6,
           "full-screen toolbar at %r" % toolbar)
    poll("the work area to start below the band", lambda: workarea_top(s) == BAND)

    frame_top = maximised_xterm(s, "kv-e2e-max")["frame_top"]
    expect(frame_top == BAND, "the maximised xterm's frame starts at %d, not right below the band" % frame_top)
    # The toolbar still lies over it.
    expect(s.toolbar(proc) is not None, "the toolbar is gone")
    screenshot(s, "position-full-screen-xterm")

    # The exit gives the edge back.
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    poll("the work area to start at the top again", lambda: workarea_top(s) == 0)


def workspace_count(s):
    xd = s.xdisplay
    value = xd.prop(xd.root, "_NET_NUMBER_OF_DESKTOPS")
    return value[1][0] if value and value[0] == 32 and value[1] else 0


def current_workspace(s):
    xd = s.xdisplay
    value = xd.prop(xd.root, "_NET_CURRENT_DESKTOP")
    return value[1][0] if value and value[0] == 32 and value[1] else None


ALL_WORKSPACES = 0xFFFFFFFF


def band_window(s, proc):
    """The program's shown dock window (the one that carries the band) with
    the workspace the window manager keeps it on (_NET_WM_DESKTOP), or None."""
    xd = s.xdisplay
    for w in s.korvane_windows(proc):
        wid = int(w["id"], 16)
        if w["viewable"] and "_NET_WM_WINDOW_TYPE_DOCK" in xd.window_types(wid):
            desktop = xd.prop(wid, "_NET_WM_DESKTOP")
            # Xlib hands 32-bit items over as C longs, 0xFFFFFFFF as -1.
            return {"id": w["id"], "desktop": desktop[1][0] & 0xFFFFFFFF if desktop and desktop[1] else None}
    return None


def expect_band_everywhere(s, proc, what):
    """The band is reserved on each of the window manager's workspaces, by a
    window it keeps on all of them (openbox answers the sticky state with
    the workspace alone: its _NET_WM_STATE never lists it)."""
    poll("the band on every workspace " + what, lambda: workarea_top(s) == BAND)
    expect(len(workarea_tops(s)) == workspace_count(s), "%s: the work areas %r for %d workspaces"
           % (what, workarea_tops(s), workspace_count(s)))
    bar = band_window(s, proc)
    expect(bar and bar["desktop"] == ALL_WORKSPACES, "%s: the band's window %r" % (what, bar))


def check_band_on_every_workspace(s):
    """The toolbar stands on every workspace, and so does the band that Full
    Screen reserves for it: chosen twice in a row from the main menu (with
    Normal in between, which gives the edge back everywhere), kept when
    the window manager is given more workspaces, and again after a restart
    in full screen on another workspace; a window maximised on the second
    workspace lies below the band."""
    proc, toolbar = first_start(s, "alt+n")
    count = workspace_count(s)
    expect(count > 1 and len(workarea_tops(s)) == count,
           "the window manager's workspaces: %d, work areas %r" % (count, workarea_tops(s)))
    for turn in (1, 2):
        main_menu(s, proc, toolbar, "f")
        expect_band_everywhere(s, proc, "after Full Screen (%d)" % turn)
        toolbar = poll("the full-screen toolbar (%d)" % turn,
                       lambda: (lambda t: t if t and t["w"] == SCREEN_W else None)(s.toolbar(proc)))
        main_menu(s, proc, toolbar, "n")
        poll("the edge given back on every workspace (%d)" % turn, lambda: workarea_tops(s) == [0] * count)
        toolbar = poll("the normal toolbar (%d)" % turn,
                       lambda: (lambda t: t if t and t["w"] < SCREEN_W else None)(s.toolbar(proc)))
    main_menu(s, proc, toolbar, "f")
    expect_band_everywhere(s, proc, "after Full Screen (3)")

    # A pager asks for more workspaces: the new ones have the band too.
    s.run(["xdotool", "set_num_desktops", str(count + 2)], check=True)
    poll("%d workspaces" % (count + 2), lambda: workspace_count(s) == count + 2)
    expect_band_everywhere(s, proc, "with %d workspaces" % (count + 2))

    s.run(["xdotool", "set_desktop", "1"], check=True)
    poll("the second workspace shown", lambda: current_workspace(s) == 1)
    win = maximised_xterm(s, "kv-e2e-max-2")
    expect(win["frame_top"] == BAND,
           "on the second workspace the maximised xterm's frame starts at %d, not right below the band"
           % win["frame_top"])
    expect(s.toolbar(proc) is not None, "the toolbar is gone from the second workspace")
    screenshot(s, "position-band-second-workspace")

    # Started again in full screen while the second workspace is shown.
    proc, _ = restart(s, proc, BASE + (14,))
    expect_band_everywhere(s, proc, "after a restart in full screen")
    expect(proc.poll() is None, "the program ended")


def check_auto_hide_gives_edge_back(s):
    proc, _ = full_screen(s)
    poll("the reserved band", lambda: workarea_top(s) == BAND)
    proc, toolbar = restart(s, proc, BASE + (14, 3))
    expect(toolbar["x"] == 0 and toolbar["w"] == SCREEN_W, "Auto Hide in full screen: toolbar at %r" % toolbar)
    poll("the edge to be given back", lambda: workarea_top(s) == 0)
    proc, _ = restart(s, proc, BASE + (14,))
    poll("the edge to be taken again", lambda: workarea_top(s) == BAND)
    expect(proc.poll() is None, "the program ended")


def check_normal_restores_saved_left(s):
    proc, _ = first_start(s, "alt+n")
    proc, toolbar = restart(s, proc, BASE + (14,), left_twips=3000.0)
    expect(toolbar["x"] == 0, "full-screen toolbar at %d" % toolbar["x"])
    # Full screen leaves the saved place alone; normal mode goes back to it.
    proc, toolbar = restart(s, proc, BASE)
    expect(toolbar["x"] == 200 and toolbar["w"] < SCREEN_W, "normal toolbar at %r, not at 200 px" % toolbar)
    poll("no reserved band", lambda: workarea_top(s) == 0)


def check_auto_hide_returns_at_top_edge(s):
    proc, _ = first_start(s, "alt+n")
    proc, toolbar = restart(s, proc, BASE + (3,))
    home_x, home_h = toolbar["x"], toolbar["h"]
    other = spawn(["xmessage", "-center", "-title", "kv-e2e-other", "another program"], env=s.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(other)
    win = poll("another program's window", lambda: [
        w for w in s.windows() if w["title"] == "kv-e2e-other" and s.info(w["id"])["viewable"]])[0]
    s.run(["xdotool", "windowactivate", "--sync", win["id"]])
    s.run(["xdotool", "mousemove", "500", "500"], check=True)
    # Three ticks after the pointer left (the first within the build's
    # second, then 300 ms each) the strip moves up: 2 px stay on the screen.
    hidden = poll("the toolbar to move up", lambda: (lambda t: t if t and t["y"] == 2 - t["h"] else None)(
        s.toolbar(proc)))
    expect(hidden["h"] == home_h + 5, "hidden toolbar %r" % hidden)
    screenshot(s, "position-auto-hidden")
    s.run(["xdotool", "mousemove", str(home_x + 5), "0"], check=True)
    # Moved and resized in two steps: wait for both, so a loaded machine
    # cannot show the check the moment between them.
    back = poll("the toolbar to come back", lambda: (lambda t: t if t and t["y"] == -6 and t["h"] == home_h else None)(
        s.toolbar(proc)))
    expect(back["x"] == home_x, "toolbar back at %r" % back)

    # "Hide Toolbar Completely" as well: the moved-up strip is unmapped, and
    # the top edge brings it back all the same.
    proc, toolbar = restart(s, proc, BASE + (3, 15))
    s.run(["xdotool", "windowactivate", "--sync", win["id"]])
    s.run(["xdotool", "mousemove", "500", "500"], check=True)
    poll("the toolbar to be unmapped", lambda: s.toolbar(proc) is None)
    s.run(["xdotool", "mousemove", str(toolbar["x"] + 5), "0"], check=True)
    # Mapped, moved and resized in turn: wait for the last of them.
    back = poll("the toolbar to come back", lambda: (lambda t: t if t and t["y"] == -6 and t["h"] == home_h else None)(
        s.toolbar(proc)))
    expect(back["x"] == toolbar["x"], "toolbar back at %r" % back)


def wakeups(pid, seconds):
    """The context switches of all the program's threads over `seconds`."""
    def count():
        total = 0
        for status in glob.glob("/proc/%d/task/*/status" % pid):
            try:
                with open(status) as f:
                    total += sum(int(line.split()[1]) for line in f if line.startswith(
                        ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
        return total
    before = count()
    time.sleep(seconds)
    return count() - before


def check_auto_hide_returns_when_idle(s):
    proc, _ = first_start(s, "alt+n")
    proc, toolbar = restart(s, proc, BASE + (3,))
    home_x, home_h = toolbar["x"], toolbar["h"]
    other = spawn(["xmessage", "-title", "kv-e2e-other", "another program"], env=s.env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(other)
    win = poll("another program's window", lambda: [
        w for w in s.windows() if w["title"] == "kv-e2e-other" and s.info(w["id"])["viewable"]])[0]
    s.run(["xdotool", "windowactivate", "--sync", win["id"]])
    s.run(["xdotool", "mousemove", "500", "500"], check=True)
    poll("the toolbar to move up", lambda: (lambda t: t if t and t["y"] == 2 - t["h"] else None)(
        s.toolbar(proc)))
    # The other program, maximised and active, now lies over the top edge:
    # the window manager raised it after the strip moved up.
    maximise(s, win["id"])
    poll("the other window to be maximised", lambda: [
        w for w in s.windows() if w["id"] == win["id"] and w["w"] >= SCREEN_W - 10 and w["y"] <= 40])
    s.run(["xdotool", "windowactivate", "--sync", win["id"]])
    s.run(["xdotool", "mousemove", "600", "600"], check=True)
    # Idle: the strip up, no menu, the pointer still and away. The program
    # wakes at most once a second (two seconds watched, all its threads).
    poll("the program to go idle", lambda: wakeups(proc.pid, 2.0) <= 2, timeout=30, interval=0)
    up = s.toolbar(proc)
    expect(up is not None and up["y"] == 2 - up["h"], "the strip left its moved-up place while idle: %r" % up)
    shot = screenshot(s, "position-idle-under-other")
    expect(os.path.exists(shot), "no screenshot")
    # The pointer touches the top edge over the strip's far end.
    s.run(["xdotool", "mousemove", str(home_x + toolbar["w"] - 4), "1"], check=True)
    back = poll("the toolbar to come back", lambda: (lambda t: t if t and t["y"] == -6 and t["h"] == home_h else None)(
        s.toolbar(proc)))
    expect(back["x"] == home_x, "toolbar back at %r" % back)
    screenshot(s, "position-back-from-idle")
    # Away again: the countdown runs from the tick that follows the pointer,
    # and the strip goes up once more.
    s.run(["xdotool", "mousemove", "600", "600"], check=True)
    poll("the toolbar to move up again", lambda: (lambda t: t if t and t["y"] == 2 - t["h"] else None)(
        s.toolbar(proc)))


def drag_to_the_left(s, proc, toolbar, distance, what="the toolbar to move"):
    """Drags a toolbar without single buttons by the last pixels of its
    strip, the surface that drags it, `distance` pixels to the left in four
    steps, as a hand does; returns the toolbar once it stands there."""
    grip_x, grip_y = toolbar["x"] + toolbar["w"] - 3, 5
    s.run(["xdotool", "mousemove", str(grip_x), str(grip_y)], check=True)
    s.run(["xdotool", "mousedown", "1"], check=True)
    for step in range(1, 5):
        s.run(["xdotool", "mousemove", str(grip_x - distance * step // 4), str(grip_y)], check=True)
    s.run(["xdotool", "mouseup", "1"], check=True)
    return poll(what, lambda: (lambda t: t if t and t["x"] == toolbar["x"] - distance else None)(s.toolbar(proc)))


def check_drag_moves_and_saves(s):
    proc, _ = first_start(s, "alt+n")
    # Without single buttons the surface is the strip's last 100 twips.
    proc, toolbar = restart(s, proc, BASE, drop_single_buttons=True)
    moved = drag_to_the_left(s, proc, toolbar, 200)
    expect(moved["y"] == -6, "the drag moved the toolbar vertically: %r" % moved)
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    saved = struct.unpack("<f", s.read("toolbarp.dat")[:4])[0]
    expect(abs(saved - moved["x"] * 15) < 1, "toolbarp.dat holds %r for a toolbar at %d px" % (saved, moved["x"]))


def check_date_in_full_screen(s):
    proc, toolbar = full_screen(s)
    shot = screenshot(s, "position-date-full-screen")
    # The short date stands at the right end of the strip; left of it the
    # strip is empty.
    label = dark_pixels(shot, SCREEN_W - 160, 0, 150, 17)
    empty = dark_pixels(shot, SCREEN_W - 400, 2, 150, 12)
    expect(label > 20, "no text at the strip's right end (%d dark pixels)" % label)
    expect(empty < label, "the strip's middle is as dark as the date (%d, %d)" % (empty, label))
    expect(proc.poll() is None, "the program ended")


SKIPPED = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}


def shown_or_minimised(xd, wid):
    """Whether the window is mapped or minimised (iconic), and whether it
    is minimised; (False, False) for a window that is gone."""
    w = xd.window(wid)
    wm_state = xd.prop(wid, "WM_STATE")
    iconic = bool(wm_state and wm_state[0] == 32 and wm_state[1] and wm_state[1][0] == 3)
    return bool(w and w["viewable"]) or iconic, iconic


def window_lists(xd, wid):
    """The window's title, EWMH types and states, read while it is shown or
    minimised (before and after the reads): a window the program unmaps
    stays in the client list for a moment while the window manager lets it
    go and erases its states, and its number may then name a new window of
    the program. None when it is neither."""
    before = shown_or_minimised(xd, wid)
    if not before[0]:
        return None
    states = xd.prop(wid, "_NET_WM_STATE")
    found = {"id": "0x%x" % wid, "title": xd.title(wid), "iconic": before[1],
             "types": tuple(xd.window_types(wid)),
             "states": frozenset(xd.atom_name(a) for a in (states[1] if states else []))}
    return found if shown_or_minimised(xd, wid) == before else None


def listed(s, proc):
    """The program's windows in the window manager's client list that are
    shown or minimised, each with its title, EWMH types and states: what
    task lists and pagers read."""
    xd = s.xdisplay
    clients = xd.prop(xd.root, "_NET_CLIENT_LIST")
    out = []
    for wid in (clients[1] if clients else []):
        if xd.pid(wid) == proc.pid:
            found = window_lists(xd, wid)
            if found:
                out.append(found)
    return out


def splash_screen(s, proc):
    """The splash screen, shown, with its types and states."""
    for w in s.korvane_windows(proc):
        wid = int(w["id"], 16)
        if "_NET_WM_WINDOW_TYPE_SPLASH" in s.xdisplay.window_types(wid):
            return window_lists(s.xdisplay, wid)
    return None


def entries(s, proc):
    """The program's windows that a task list or a pager shows: listed,
    without both skip states."""
    return [w for w in listed(s, proc) if not SKIPPED <= w["states"]]


def expect_bar_kept_out(s, proc, what):
    """The full-screen band's window is listed as a dock that task lists
    and pagers skip."""
    docks = [w for w in listed(s, proc) if "_NET_WM_WINDOW_TYPE_DOCK" in w["types"]]
    expect(len(docks) == 1, "%s: the program's docks %r" % (what, listed(s, proc)))
    expect(docks[0]["types"] == ("_NET_WM_WINDOW_TYPE_DOCK",) and SKIPPED <= docks[0]["states"],
           "%s: the band's window %r" % (what, docks[0]))


def start_watching_lists(s, proc, opts):
    """Ends the running copy, starts it again with the options and returns
    it with every listed window of the program seen while it started (the
    splash screen, when the window manager managed it before the start
    ended)."""
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    with open(s.path("kvane300.dat"), "wb") as f:
        f.write(options(*opts))
    again = s.start_korvane()
    seen = {}

    def start_finished():
        for w in listed(s, again):
            seen[w["id"], w["types"], w["states"]] = w
        return s.toolbar(again) and s.minimize_window(again)
    poll("the start to finish", start_finished, interval=0.005)
    return again, list(seen.values())


def check_task_list_entries(s):
    """No window of the program stands in a task list or a pager but the
    taskbar window titled Korvane while the program is minimised: not the
    splash screen, not the window that reserves the full-screen band (in
    full screen and again after a restart in full screen)."""
    from e2e_menus import main_menu_item

    # The first start shows its splash screen while it unpacks the icons
    # and writes the sample menus.
    proc = s.start_korvane()
    splash = poll("the splash screen", lambda: splash_screen(s, proc), interval=0.005)
    expect(SKIPPED <= splash["states"], "the splash screen %r" % splash)
    s.answer(proc, "alt+n")
    started(s, proc)
    proc, during = start_watching_lists(s, proc, BASE)
    expect(all(SKIPPED <= w["states"] for w in during), "listed while starting: %r" % during)
    expect(listed(s, proc) == [], "normal mode lists %r" % listed(s, proc))

    # Minimised (twice: a user minimises again after restoring), exactly
    # the window titled Korvane is listed, a normal window without skip
    # states; restoring takes it out of the list again. (Full screen has
    # no Minimize.)
    for turn in (1, 2):
        toolbar = started(s, proc)
        main_menu_item(s, proc, toolbar, 8)
        poll("the toolbar to go (%d)" % turn, lambda: s.toolbar(proc) is None)
        # The window manager may show the window once before it minimises
        # it (on its first showing): the entry counts once it is minimised.
        poll("the taskbar entry (%d)" % turn, lambda: [w for w in entries(s, proc) if w["iconic"]])
        shown = entries(s, proc)
        expect(len(shown) == 1 and shown[0]["title"] == "Korvane" and shown[0]["iconic"],
               "minimised (%d): in the task lists %r" % (turn, shown))
        expect(shown[0]["types"] == ("_NET_WM_WINDOW_TYPE_NORMAL",) and not shown[0]["states"] & SKIPPED,
               "minimised (%d): the entry %r" % (turn, shown[0]))
        expect(listed(s, proc) == shown, "minimised (%d): listed %r" % (turn, listed(s, proc)))
        s.run(["xdotool", "windowactivate", shown[0]["id"]])
        poll("the toolbar to come back (%d)" % turn, lambda: s.toolbar(proc))
        poll("the entry to leave the client list (%d)" % turn, lambda: listed(s, proc) == [])

    main_menu(s, proc, started(s, proc), "f")
    poll("the reserved band", lambda: workarea_top(s) == BAND)
    expect(entries(s, proc) == [], "full screen: in the task lists %r" % entries(s, proc))
    expect_bar_kept_out(s, proc, "full screen")

    proc, during = start_watching_lists(s, proc, BASE + (14,))
    poll("the reserved band after the restart", lambda: workarea_top(s) == BAND)
    expect(all(SKIPPED <= w["states"] for w in during), "listed while starting: %r" % during)
    expect(entries(s, proc) == [], "after a restart in full screen: in the task lists %r" % entries(s, proc))
    expect_bar_kept_out(s, proc, "after a restart in full screen")
    expect(proc.poll() is None, "the program ended")


CHECKS = {
    "main_menu_modes": check_main_menu_modes,
    "full_screen_reserves_top": check_full_screen_reserves_top,
    "band_on_every_workspace": check_band_on_every_workspace,
    "auto_hide_gives_edge_back": check_auto_hide_gives_edge_back,
    "normal_restores_saved_left": check_normal_restores_saved_left,
    "auto_hide_returns_at_top_edge": check_auto_hide_returns_at_top_edge,
    "auto_hide_returns_when_idle": check_auto_hide_returns_when_idle,
    "drag_moves_and_saves": check_drag_moves_and_saves,
    "date_in_full_screen": check_date_in_full_screen,
    "task_list_entries": check_task_list_entries,
}
