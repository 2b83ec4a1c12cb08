# checks: tips_fit_their_text
"""What the program says, as it stands on the screen.

tips_fit_their_text: on a desktop whose font is wider than the one the tip
dialog's layout was made for (its sans-serif font a monospaced one), each
tip, shown by the label-button of its picker in the Customize window
("Select File/Folder" by the File box's File button, "Other Files Icons" by
the Icon box's File button, "Icon Library" by its Library button), shows
its whole text: read from the screen, the text's last line ends inside the
tip's panel with room below it, never cut by the panel's edge, and the
check box and OK stand below the panel inside the dialog."""

import os

from korvane_e2e import expect, first_start, poll
from e2e_custcommands import FIRST_BUTTON, LIBRARY, SELECT_FILE, TIP, at, cancel_picker, file_picker, press
from e2e_customize import click, open_customize
from e2e_dialog_frames import dark
from e2e_dialogs import active_window, settled, shown
from e2e_menus import pixels, screenshot

# The File label-button above the Icon box, beside the Library button.
OTHER_FILES = (SELECT_FILE[0], LIBRARY[1])
TWIPS = 15
# The tip's panel, from the dialog's client corner (twips): left, top, width.
PANEL = (150, 120, 4275)
# The text's place in the panel: its top.
TEXT_TOP = 450
# Room the text keeps above the panel's bottom edge, at least (pixels).
MARGIN_BELOW = 6


def px(twips):
    return twips // TWIPS


def panel_and_text(s, tip, name):
    """From a screenshot of the tip: the panel's bottom row and the lowest
    row of the text drawn in it, both from the dialog's client top, and
    the dialog's client height."""
    shot = screenshot(s, name)
    left, top, width = px(PANEL[0]), px(PANEL[1]), px(PANEL[2])
    # Down the panel's left margin, left of any text: the panel ends where
    # its colour does.
    column = pixels(s, shot, tip["x"] + left + 3, tip["y"] + top, 1, tip["h"] - top)
    ground = column[2][0]
    bottom = next((k for k, row in enumerate(column) if row[0] != ground), len(column)) + top - 1
    rows = pixels(s, shot, tip["x"] + left + 4, tip["y"] + px(PANEL[1] + TEXT_TOP),
                  width - 8, bottom - px(PANEL[1] + TEXT_TOP) + 1)
    lowest = max((k for k, row in enumerate(rows) if any(dark(c) for c in row)), default=None)
    expect(lowest is not None, "%s: no text in the tip's panel" % name)
    return bottom, lowest + px(PANEL[1] + TEXT_TOP), shot


def check_tip(s, proc, customize, place, title, name):
    poll("the Customize window active", lambda: active_window(s) == int(customize["id"], 16))
    click(s, *at(customize, place))
    tip = settled(s, proc, TIP)
    bottom, lowest, shot = panel_and_text(s, tip, name)
    print("screenshot:", shot, "panel's last row", bottom, "text's last row", lowest, "client height", tip["h"])
    expect(bottom - lowest >= MARGIN_BELOW,
           "%s: the text's last line ends %d px above the panel's edge" % (title, bottom - lowest))
    # The check box and OK below the panel, inside the dialog: its client
    # reaches the panel's bottom and the two controls' row beneath it.
    expect(tip["h"] - bottom >= px(3345 - 2685 - 120) - 1,
           "%s: %d px left below the panel for the check box and OK" % (title, tip["h"] - bottom))
    press(s, tip["id"], "Return")
    poll("the %s tip to close" % title, lambda: shown(s, proc, TIP) is None)


# The desktop's sans-serif font, the program's, made a wide one.
WIDE_FONT = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>sans-serif</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="strong"><family>Sans Serif</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
"""


def check_tips_fit_their_text(s):
    expect("DejaVu Sans Mono" in s.run(["fc-list", ":", "family"]), "the font DejaVu Sans Mono is not installed")
    folder = os.path.join(s.env["XDG_CONFIG_HOME"], "fontconfig")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "fonts.conf"), "w") as f:
        f.write(WIDE_FONT)
    expect("DejaVu Sans Mono" in s.run(["fc-match", "sans-serif"]), "the wide font is not the desktop's")
    proc, toolbar = first_start(s)
    win = open_customize(s, proc, toolbar)
    win = settled(s, proc, win["title"])
    click(s, *at(win, FIRST_BUTTON))

    check_tip(s, proc, win, SELECT_FILE, "Select File/Folder", "select-file-tip")
    poll("the file picker after the tip", lambda: file_picker(s, proc))
    cancel_picker(s, proc)

    check_tip(s, proc, win, OTHER_FILES, "Other Files Icons", "other-files-tip")
    poll("the file picker after the tip", lambda: file_picker(s, proc))
    cancel_picker(s, proc)

    check_tip(s, proc, win, LIBRARY, "Icon Library", "library-tip")
    poll("the icon Library after its tip", lambda: shown(s, proc, " Icon Library"))
    expect(proc.poll() is None, "the program ended")


CHECKS = {"tips_fit_their_text": check_tips_fit_their_text}
