# checks: interrupted_swap_finished damaged_marker_set_aside
"""A start after a multi-file write was killed, on the real program.

interrupted_swap_finished: Update Toolbar killed in the middle of its swap
(its marker names the new set; one menu file already replaced, the others
still staged beside the old ones) and safe writes killed before their
rename (stale ".kvtmp-" files). The next start finishes the swap before the
toolbar is built: the new set is in place whole, the old set is in
Menus/Temp/, no staged file, marker or stale temporary is left, and the
toolbar shows the new single button beside the old one.

damaged_marker_set_aside: the swap's marker holds garbage. The start acts
on nothing it says: one box names it and where it is kept, every menu file
stays as it was (none goes into Menus/Temp/), the toolbar shows every
button and no start-up question follows; the next start says nothing."""

import hashlib
import os

from korvane_e2e import expect, expect_ended, poll
from e2e_drops import titles as titles_of
from e2e_menus import record, restart_with, screenshot, write_menu


def started_and_ended(s, single):
    """A start on two menus and the single button titled `single`, ended
    again. Returns the toolbar as it was, the Menus folder and the bytes of
    its three files."""
    proc, before = restart_with(s, {
        "BMENU001.MNU": ("One", "", [("a", "", "/bin/true")]),
        "BMENU002.MNU": ("Two", "", [("b", "", "/bin/true")]),
        "BMENU001.BTN": (single, "", []),
    })
    poll("the start to finish", lambda: s.minimize_window(proc))
    s.send_delete_window(s.minimize_window(proc)["id"])
    expect_ended(proc, "the program")
    menus = s.path("Menus")
    old = {}
    for name in ("BMENU001.MNU", "BMENU002.MNU", "BMENU001.BTN"):
        with open(os.path.join(menus, name), "rb") as f:
            old[name] = f.read()
    return before, menus, old


def identity(path):
    """A file's identity as a marker's old line names it: the SHA-256 of its
    bytes, then device:inode:size:modified-ns."""
    st = os.lstat(path)
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return "%s %d:%d:%d:%d" % (digest, st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns)


def check_interrupted_swap_finished(s):
    before, menus, old = started_and_ended(s, "Old single")
    temp = os.path.join(menus, "Temp")
    os.makedirs(temp, exist_ok=True)
    # Staged: the new set. BMENU001.MNU is already swapped in (its old file
    # aside in Temp/); the rest still waits beside the old files.
    write_menu(os.path.join(menus, "BMENU001.MNU.new"), "Uno", "", [("a", "", "/bin/true")])
    write_menu(os.path.join(menus, "BMENU002.MNU.new"), "Two", "", [("b", "", "/bin/true")])
    write_menu(os.path.join(menus, "BMENU001.BTN.new"), "New single", "", [])
    write_menu(os.path.join(menus, "BMENU002.BTN.new"), "Old single", "", [])
    with open(os.path.join(menus, ".menu-set-swap"), "w") as f:
        f.write("staged-set 2\nbackup\nnew BMENU001.MNU\nnew BMENU002.MNU\nnew BMENU001.BTN\nnew BMENU002.BTN\n"
                + "".join("old %s %s\n" % (identity(os.path.join(menus, name)), name)
                          for name in ("BMENU001.MNU", "BMENU002.MNU", "BMENU001.BTN")))
    os.link(os.path.join(menus, "BMENU001.MNU"), os.path.join(temp, "BMENU001.MNU"))
    os.rename(os.path.join(menus, "BMENU001.MNU.new"), os.path.join(menus, "BMENU001.MNU"))
    for stale in (os.path.join(menus, ".kvtmp-Zz9Zz9"), s.path(".kvtmp-Aa1Aa1")):
        with open(stale, "wb") as f:
            f.write(record("half", "", ""))

    again = s.start_korvane()
    bar = poll("the toolbar of the next start", lambda: s.toolbar(again))
    poll("the next start to finish", lambda: s.minimize_window(again))
    screenshot(s, "after-recovery")
    left = sorted(os.listdir(menus))
    expect(left == ["BMENU001.BTN", "BMENU001.MNU", "BMENU002.BTN", "BMENU002.MNU", "Temp"],
           "the menu folder holds %r" % left)
    expect(not os.path.exists(s.path(".kvtmp-Aa1Aa1")), "a stale temporary is left in the program folder")
    titles = [titles_of(os.path.join(menus, n))[0]
              for n in ("BMENU001.MNU", "BMENU002.MNU", "BMENU001.BTN", "BMENU002.BTN")]
    expect(titles == ["Uno", "Two", "New single", "Old single"], "the set is %r" % titles)
    for name, data in old.items():
        with open(os.path.join(temp, name), "rb") as f:
            expect(f.read() == data, "the backup of %s is not the old file" % name)
    # Two single buttons now, one before: the toolbar grew by a button.
    expect(bar["w"] > before["w"], "toolbar %d px wide, was %d" % (bar["w"], before["w"]))


def check_damaged_marker_set_aside(s):
    before, menus, old = started_and_ended(s, "Single")
    with open(os.path.join(menus, ".menu-set-swap"), "wb") as f:
        f.write(bytes(range(256)) * 64)

    again = s.start_korvane()
    poll("the box naming the marker", lambda: s.message_box(again))
    screenshot(s, "untrusted-marker-box")
    s.answer(again, "Return")
    bar = poll("the toolbar", lambda: s.toolbar(again))
    poll("the start to finish", lambda: s.minimize_window(again))
    expect(s.message_box(again) is None, "another box at the start")
    expect(bar["w"] == before["w"], "toolbar %d px wide, was %d" % (bar["w"], before["w"]))
    for name, data in old.items():
        with open(os.path.join(menus, name), "rb") as f:
            expect(f.read() == data, "%s changed" % name)
    temp = os.path.join(menus, "Temp")
    moved = os.listdir(temp) if os.path.isdir(temp) else []
    expect(moved == [], "Menus/Temp/ holds %r" % moved)
    expect(os.path.exists(os.path.join(menus, ".menu-set-swap.untrusted")), "the marker is not kept")
    expect(not os.path.exists(os.path.join(menus, ".menu-set-swap")), "the marker still stands")
    s.send_delete_window(s.minimize_window(again)["id"])
    expect_ended(again, "the program")

    third = s.start_korvane()
    poll("the toolbar of the next start", lambda: s.toolbar(third))
    poll("the next start to finish", lambda: s.minimize_window(third))
    expect(s.message_box(third) is None, "the next start shows a box")


CHECKS = {
    "interrupted_swap_finished": check_interrupted_swap_finished,
    "damaged_marker_set_aside": check_damaged_marker_set_aside,
}
