# checks: refused_runtime_folder
"""Where the single-instance lock lies when the runtime folder is refused,
on the real program.

refused_runtime_folder: without $XDG_RUNTIME_DIR the runtime folder is
"runtime-UID" in the temporary folder, a name anyone may take first; here it
is a folder every user may write. The program follows nothing there and
says once where it keeps its lock instead. A second start, twice in a row,
hands over to the first and ends without a message box or a window of its
own; the first copy runs on with its one toolbar, and the folder that was
refused is left as it was. Before, every start ran without the lock, and two
toolbars stood at one place.
"""

import os
import stat

from korvane_e2e import expect, expect_ended, first_start, poll


def check_refused_runtime_folder(s):
    tmp = os.path.join(s.root, "tmp")
    os.makedirs(tmp)
    refused = os.path.join(tmp, "runtime-%d" % os.getuid())
    os.mkdir(refused)
    os.chmod(refused, 0o777)
    del s.env["XDG_RUNTIME_DIR"]
    s.env["TMPDIR"] = tmp

    first, _ = first_start(s, "alt+n")
    log = os.path.join(s.root, "korvane-0.log")
    lock_folder = os.path.join(s.env["XDG_CACHE_HOME"], "korvane")
    told = 'korvane: Korvane keeps its single-instance lock in "%s": "%s" is not private (mode 0777).\n' % (
        lock_folder, refused)
    for attempt in (1, 2):
        second = s.start_korvane()
        expect_ended(second, "second start %d" % attempt)
        expect(not s.korvane_windows(second), "second start %d made windows" % attempt)
        expect(s.message_box(first) is None, "the first copy shows a message box")
        expect(first.poll() is None, "the first copy ended")
        bars = [w for w in s.korvane_windows(first) if w["viewable"] and w["override"] and w["h"] > 10
                and w["title"] != "Korvane" and not s.is_tip(w["id"])]
        expect(len(bars) == 1, "the first copy shows %d toolbars" % len(bars))
    poll("the first copy to say where its lock lies", lambda: told in open(log).read())
    expect(open(log).read().count("single-instance lock") == 1, "the first copy told it more than once")
    st = os.lstat(refused)
    expect(stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o777 and not os.listdir(refused),
           "the refused folder was changed")


CHECKS = {
    "refused_runtime_folder": check_refused_runtime_folder,
}
