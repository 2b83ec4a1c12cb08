# checks: dialog_frames library_captions_fit
"""The item dialogs' frames and the icon Library's cells in the real program.

dialog_frames: Properties, the icon Library, About and Net Search ask the
window manager (openbox) for a fixed frame: their _MOTIF_WM_HINTS allow
moving and closing but no resizing or maximising, and a minimise button
only for Net Search; openbox then allows neither resizing nor maximising
(_NET_WM_ALLOWED_ACTIONS) and draws no resize handle. The tip dialog shown
before the Library has no control box: it asks for no close button either
(openbox keeps its own, and a close from it counts as the tip's OK). Each window's outer
size, read from the frame openbox really draws (_NET_FRAME_EXTENTS), is
the one the window is given in twips. A dialog without a minimise button
comes back at once when it is minimised all the same (openbox keeps its
own button), the tip dialog too; Net Search stays minimised. The file dialog opens at least
760 px wide, and Customize, which can be resized, at its outer size.

library_captions_fit: the icon Library opened from Properties shows every
caption inside its cell, clear of both edges (read from the screen at the
cells' places), and a cell's tip names its icon in full. OK brings
Properties to the front with the focus and the icon; the Library stays
open behind it, the part of its cells that Properties leaves in view drawn
as before OK. With the Icon box emptied, the Library's second OK sends the
same icon again, and Properties' OK stores it.
"""

import os

from korvane_e2e import expect, poll, spawn
from e2e_dialogs import at_twips, click, in_front_of, open_properties, settled, shown
from e2e_menus import open_menu, open_menu_for_keys, pixels, restart_with, screenshot
from e2e_netsearch import choose_about, shown_window, window_state
from e2e_custcommands import FIRST_BUTTON, LIBRARY, TIP

TWIPS = 15
MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 2, 4, 8, 16, 32
MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 4, 32, 64

ITEMS = [("Alpha", "", "/bin/true"), ("Net Search", "", "netsearch"), ("Charlie", "", "/bin/true")]


def px(twips):
    """Twips to pixels as the program rounds them: to the nearest, halves to even."""
    return round(twips / TWIPS)


def prop_values(s, wid, name):
    """The values of a window property as texts, or [] when it is not set."""
    out = s.run(["xprop", "-id", wid, name]).strip()
    if "=" not in out:
        return []
    return [v.strip() for v in out.split("=", 1)[1].split(",")]


def client_size(s, wid):
    text = s.run(["xwininfo", "-id", wid])
    values = dict(line.strip().split(":", 1) for line in text.splitlines() if line.strip().startswith(("Width", "Height")))
    return int(values["Width"]), int(values["Height"])


def check_fixed_frame(s, window, outer, minimise, close=True, client=None):
    """The window asks for a fixed frame, openbox draws one, and its outer
    size is `outer` (pixels) inside the frame openbox reports; or, for a
    window sized by its client, its client size is `client`. A window
    without a control box (close False) asks for no close button."""
    wid, title = window["id"], window["title"]
    hints = [int(v, 16) for v in prop_values(s, wid, "_MOTIF_WM_HINTS")]
    expect(len(hints) >= 3 and hints[0] & 3 == 3, "%r: Motif hints %r" % (title, hints))
    functions, decorations = hints[1], hints[2]
    expect(functions & MWM_FUNC_MOVE, "%r cannot be moved" % title)
    expect(bool(functions & MWM_FUNC_CLOSE) == close, "%r: close %#x" % (title, functions))
    expect(not functions & (MWM_FUNC_RESIZE | MWM_FUNC_MAXIMIZE), "%r asks to be resized (%#x)" % (title, functions))
    expect(not decorations & (MWM_DECOR_RESIZEH | MWM_DECOR_MAXIMIZE), "%r asks for a handle (%#x)" % (title, decorations))
    expect(bool(functions & MWM_FUNC_MINIMIZE) == minimise and bool(decorations & MWM_DECOR_MINIMIZE) == minimise,
           "%r: minimise %#x/%#x" % (title, functions, decorations))
    allowed = prop_values(s, wid, "_NET_WM_ALLOWED_ACTIONS")
    # openbox keeps its close button whatever the hints say.
    expect(not close or "_NET_WM_ACTION_CLOSE" in allowed, "%r cannot be closed: %r" % (title, allowed))
    for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
        expect(action not in allowed, "%r allows %s" % (title, action))

    def sized():
        extents = [int(v) for v in prop_values(s, wid, "_NET_FRAME_EXTENTS")]
        if len(extents) != 4:
            return None
        w, h = client_size(s, wid)
        if client:
            return extents if (w, h) == client else None
        got = (w + extents[0] + extents[1], h + extents[2] + extents[3])
        return extents if got == outer else None
    extents = poll("%r at the size %r" % (title, client or outer), sized)
    # No resize handle: the bottom edge is a border as thin as the sides.
    expect(extents[3] == extents[0], "%r has a handle at its bottom: %r" % (title, extents))


def minimise(s, window):
    """What the window manager's minimise button asks for (ICCCM WM_CHANGE_STATE)."""
    s.send_client_message(window["id"], b"WM_CHANGE_STATE", [3], to_root=True)


def check_comes_back(s, proc, window):
    """Minimised, the dialog is taken down and mapped again at once: xev
    watches its map state, since it is back before a poll could see it gone."""
    wid, title = window["id"], window["title"]
    log_path = os.path.join(s.root, "xev-%s.txt" % wid)
    with open(log_path, "w") as log:
        watcher = spawn(["stdbuf", "-oL", "xev", "-id", wid, "-event", "structure", "-event", "property"], env=s.env, stdout=log)
    try:
        # A property of our own set on the window until xev reports it: then it watches.
        def watching():
            s.run(["xprop", "-id", wid, "-f", "_KV_E2E_MARK", "8s", "-set", "_KV_E2E_MARK", "go"], check=True)
            return "_KV_E2E_MARK" in open(log_path).read()
        poll("xev watching %r" % title, watching)
        minimise(s, window)

        def unmapped_and_mapped():
            text = open(log_path).read()
            unmap = text.find("UnmapNotify")
            return unmap >= 0 and text.find("MapNotify", unmap + len("UnmapNotify")) >= 0
        poll("%r taken down and shown again" % title, unmapped_and_mapped)
    finally:
        watcher.terminate()
        watcher.wait()
    poll("%r back on screen" % title, lambda: window_state(s, wid) == 1 and shown(s, proc, title))
    # Mapped anew, the window is placed anew by the window manager: where
    # it stands now.
    return settled(s, proc, title)


def check_dialog_frames(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", ITEMS)})

    win = open_menu(s, proc, toolbar, 2)
    open_properties(s, proc, win, 1)
    properties = settled(s, proc, "Properties")
    screenshot(s, "properties")
    check_fixed_frame(s, properties, (px(5800), px(5650)), minimise=False)
    properties = check_comes_back(s, proc, properties)

    # The Icon box's File label-button: the file dialog opens wide enough
    # for its columns.
    at_twips(s, properties, 140 + 3425 + 427, 650 + 1620 + 112)
    files = settled(s, proc, "Select one file.")
    screenshot(s, "file-dialog")
    expect(files["w"] >= 760, "the file dialog is %d px wide" % files["w"])
    s.send_delete_window(files["id"])
    poll("the file dialog closed", lambda: shown(s, proc, "Select one file.") is None)

    # The Icon box's Library label-button.
    at_twips(s, properties, 140 + 4340 + 427, 650 + 1620 + 112)
    library = settled(s, proc, " Icon Library")
    screenshot(s, "library")
    check_fixed_frame(s, library, (px(7800), px(5400)), minimise=False)
    library = check_comes_back(s, proc, library)
    s.send_delete_window(library["id"])
    s.send_delete_window(properties["id"])
    poll("Properties closed", lambda: shown(s, proc, "Properties") is None)

    about = choose_about(s, proc, toolbar)
    about = settled(s, proc, "  About")
    screenshot(s, "about")
    check_fixed_frame(s, about, (px(6200), px(5930)), minimise=False)
    s.send_delete_window(about["id"])
    poll("About closed", lambda: shown(s, proc, "  About") is None)

    open_menu_for_keys(s, proc, toolbar, 2)
    s.run(["xdotool", "key", "--delay", "150", "n", "Return"], check=True)
    poll("the Net Search window", lambda: shown_window(s, proc, "Net Search"))
    search = settled(s, proc, "Net Search")
    screenshot(s, "net-search")
    check_fixed_frame(s, search, (405, 200), minimise=True)
    # Net Search has a minimise button and a taskbar entry: it stays minimised.
    minimise(s, search)
    poll("Net Search minimised", lambda: window_state(s, search["id"]) == 3)

    # Customize, a window the user may resize, opens at its outer size too,
    # its frame with openbox's resize handle included.
    open_menu_for_keys(s, proc, toolbar, 1)
    s.run(["xdotool", "key", "Down", "Return"], check=True)
    customize = settled(s, proc, "Korvane . Customize")
    screenshot(s, "customize")
    outer = (px(8050), px(6300))

    def customize_sized():
        extents = [int(v) for v in prop_values(s, customize["id"], "_NET_FRAME_EXTENTS")]
        w, h = client_size(s, customize["id"])
        return len(extents) == 4 and (w + extents[0] + extents[1], h + extents[2] + extents[3]) == outer
    poll("Customize at the outer size %r" % (outer,), customize_sized)

    # The tip shown before the Library (a menu button selected, its Library
    # label-button clicked): a fixed frame that asks for no button at all;
    # minimised all the same, it comes back; closed by the window manager,
    # it counts as OK and the Library opens.
    click(s, customize["x"] + FIRST_BUTTON[0], customize["y"] + FIRST_BUTTON[1])
    click(s, customize["x"] + LIBRARY[0], customize["y"] + LIBRARY[1])
    tip = settled(s, proc, TIP)
    screenshot(s, "tip")
    check_fixed_frame(s, tip, None, minimise=False, close=False, client=(px(4590), px(3345)))
    check_comes_back(s, proc, tip)
    s.send_delete_window(tip["id"])
    poll("the icon Library after its tip", lambda: shown(s, proc, " Icon Library"))
    expect(shown(s, proc, TIP) is None, "the tip is still shown")
    expect(proc.poll() is None, "the program ended")


def icon_names(s):
    """The All Categories view's icons in the order of its cells (its name list)."""
    path = poll("the All Categories cache", lambda: s.find(s.path("Icons"), "CAT15.ics"))
    with open(path, "rb") as f:
        return [n for n in f.read().decode("utf-8").split("\r\n") if n]


def caption_rect(library, k):
    """Screen rectangle of cell k's caption: the canvas lies at the frame's
    corner (1650, 100); five cells a row, 1080 twips apart, rows 880 apart;
    a caption 195 high under its 480-high cell, as wide as the cell (880)."""
    left = 1650 + 200 + (k % 5) * 1080
    top = 100 + 100 + (k // 5) * 880 + 480
    return library["x"] + px(left), library["y"] + px(top), px(880), px(195)


def dark(colour):
    r, g, b = (int(v) for v in colour.split(","))
    return 0.299 * r + 0.587 * g + 0.114 * b < 140


def check_library_captions_fit(s):
    proc, toolbar = restart_with(s, {"BMENU001.MNU": ("Tools", "", ITEMS)})
    menu_file = s.path("Menus", "BMENU001.MNU")
    win = open_menu(s, proc, toolbar, 2)
    open_properties(s, proc, win, 1)
    properties = settled(s, proc, "Properties")
    at_twips(s, properties, 140 + 4340 + 427, 650 + 1620 + 112)
    library = settled(s, proc, " Icon Library")
    names = icon_names(s)
    expect(len(names) >= 10, "only %d icons" % len(names))
    expect(any(len(n) - 4 > 11 for n in names), "no icon name long enough to be shortened: %r" % names)
    # Five rows of cells show in the frame.
    shown_cells = min(len(names), 25)

    def drawn():
        shot = screenshot(s, "library-cells")
        bands = [pixels(s, shot, *caption_rect(library, k)) for k in range(shown_cells)]
        return bands if all(any(dark(c) for row in band for c in row) for band in bands) else None
    bands = poll("every caption drawn", drawn)
    for k, band in enumerate(bands):
        # Clear of both edges: a caption cut by its cell would run into them.
        for edge in (0, len(band[0]) - 1):
            expect(not any(dark(row[edge]) for row in band),
                   "the caption of %r touches its cell's %s edge" % (names[k], "left" if edge == 0 else "right"))

    # The tip of a shortened caption names the icon in full.
    long_one = next(k for k, n in enumerate(names[:shown_cells]) if len(n) - 4 > 11)
    x, y, w, h = caption_rect(library, long_one)
    before = {v["id"] for v in s.korvane_windows(proc) if v["viewable"] and v["override"]}
    s.run(["xdotool", "mousemove", str(x + w // 2), str(y - 10)], check=True)
    s.run(["xdotool", "mousemove", str(x + w // 2 + 1), str(y - 9)], check=True)
    tip = poll("the cell's tip", lambda: next((v for v in s.korvane_windows(proc) if v["viewable"] and v["override"]
                                               and v["id"] not in before and v["w"] > w), None))
    screenshot(s, "library-tip")
    expect(tip["w"] > w, "the tip is no wider than the caption")

    # The first cell selected: the Library's cells as they stand before OK.
    x, y, w, h = caption_rect(library, 0)
    click(s, x + w // 2, y + h // 2)
    frame = (library["x"] + px(1650), library["y"] + px(100), px(5950), px(4400))  # Pic1
    p_extents = [int(v) for v in prop_values(s, properties["id"], "_NET_FRAME_EXTENTS")]
    expect(len(p_extents) == 4, "Properties has no frame extents")
    p_right = properties["x"] + properties["w"] + p_extents[1]
    # The strip of the frame right of Properties stays in view after OK.
    strip = (p_right, frame[1], frame[0] + frame[2] - p_right, frame[3])
    expect(strip[2] >= 20, "Properties leaves only %d px of the Library's cells in view" % strip[2])
    last = [None]

    def steady(name):
        band = pixels(s, screenshot(s, name), *strip)
        same, last[0] = band == last[0], band
        return band if same else None
    before = poll("the Library's cells drawn and steady", lambda: steady("library-selected"))
    expect(any(dark(c) for row in before for c in row), "no icon or caption in the strip compared")

    at_twips(s, library, 5300 + 550, 4625 + 172)  # OK
    poll("Properties in front of the open Library", lambda: in_front_of(s, proc, properties, library))
    poll("the Library's cells drawn behind Properties as before OK",
         lambda: pixels(s, screenshot(s, "library-ok"), *strip) == before)

    # A second OK sends the same icon again: the Icon box emptied, the
    # Library brought forward, and its OK (Alt+O) pressed.
    at_twips(s, properties, 350 + 2500, 2510 + 157)
    s.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
    s.activate(library["id"])
    s.run(["xdotool", "key", "alt+o"], check=True)
    poll("Properties in front again", lambda: in_front_of(s, proc, properties, library))
    screenshot(s, "library-second-ok")
    at_twips(s, properties, 1895 + 600, 4820 + 172)  # OK
    spec = "\\icons\\" + names[0]

    def stored():
        with open(menu_file, "rb") as f:
            record = f.read()[570:2 * 570]
        return record[50:310].decode("utf-8").rstrip(" ") == spec
    poll("the icon %r in the item's record" % spec, stored)
    expect(proc.poll() is None, "the program ended")


CHECKS = {"dialog_frames": check_dialog_frames, "library_captions_fit": check_library_captions_fit}
