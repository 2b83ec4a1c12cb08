# checks: held_start_keeps_toolbar_answering held_start_then_logout held_start_then_killed held_refusal_keeps_toolbar_answering held_refusal_then_logout
"""Starts of a program that lies on a file system that does not answer (a
hung network share: the FUSE file system of tests/support/slowfs holds each
exec of its one program file until it is told to answer). The toolbar
answers the next click while such a start waits; a logout's SIGTERM ends the
program at once; after a kill, the next start runs, since the waiting start
holds none of the program's descriptors (its single-instance locks among
them); and every program started, once it runs, begins with every signal at
its default and an empty signal mask, whatever the program was started
with. A start the kernel refuses once the share answers its exec (a text
without "#!" named by a desktop entry, on a share that holds every open)
is told in one box without Korvane reading the file again: the toolbar
answers while the share holds the refused start's look at the file, and a
logout's SIGTERM ends Korvane at once then too."""

import os
import signal
import subprocess
import threading

import e2e_drops as drops
import e2e_faults as faults
import e2e_singles as singles
from korvane_e2e import _die_with_runner, CheckFailed, expect, expect_ended, poll, spawn, started


class SlowShare:
    """kv_slow_fs mounted on `folder`, its one program file `name` holding
    `content`, each exec of it (each open, with `hold_all`) held until
    release()."""

    def __init__(self, s, folder, name, content, hold_all=False):
        os.makedirs(folder, exist_ok=True)
        source = folder + ".bytes"
        with open(source, "wb") as f:
            f.write(content)
        self.file = os.path.join(folder, name)
        self.lines = []
        # Held for longer than any wait of a check: a program that waits
        # for the file system fails its check rather than seeing it answer.
        self.proc = spawn([drops.drag_source_path(("kv_slow_fs",)), folder, name, source, "--max-hold", "900"]
                          + (["--hold-all"] if hold_all else []), stdout=subprocess.PIPE)
        s.procs.append(self.proc)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        poll("the slow file system to be mounted", lambda: "ready" in self.lines or self.proc.poll() is not None)
        if "ready" not in self.lines:
            raise CheckFailed("no FUSE file system could be mounted (kv_slow_fs ended with %r)" % self.proc.poll())

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.decode().strip())

    def held(self):
        """The processes whose exec of the file has been held so far."""
        return [int(line.split()[1]) for line in list(self.lines) if line.startswith("held ")]

    def _steer(self, sig, heard):
        before = self.lines.count(heard)
        self.proc.send_signal(sig)
        poll("the slow file system to hear %s" % heard, lambda: self.lines.count(heard) > before)

    def release(self):
        self._steer(signal.SIGUSR1, "answering")

    def hold(self):
        self._steer(signal.SIGUSR2, "holding")

    def answer_held(self):
        """Answers the opens held now; those to come are held."""
        self._steer(signal.SIGHUP, "answered held")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


def state_recorder(s, name, log):
    """A program that appends to `log` its name, then the signals it was
    started with: "name SigIgn SigBlk" (hexadecimal masks)."""
    return ('#!/bin/sh\nprintf "%s %%s %%s\\n" $(sed -n "s/^Sig\\(Ign\\|Blk\\):\\t//p" /proc/self/status) >> "%s"\n'
            % (name, log)).encode()


def start_oddly(s):
    """The program started as a launcher may be: SIGPIPE ignored (as once
    the session bus is open), SIGQUIT ignored (as by a shell that runs it
    in the background), SIGUSR2 blocked."""
    def odd_signals():
        _die_with_runner()
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        signal.signal(signal.SIGQUIT, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR2})

    with open(os.path.join(s.root, "korvane-%d.log" % len(s.korvane)), "w") as log:
        proc = subprocess.Popen([os.path.join(s.prog, "korvane")], env=s.env, cwd=s.root,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                preexec_fn=odd_signals, restore_signals=False)
    s.korvane.append(proc)
    return proc


def held_start(s, share, toolbar, count):
    """Clicks the held program's single button (the first) and waits for
    its exec to be held: the `count`th in all."""
    singles.click(s, singles.single_button_middle(toolbar, 1))
    poll("exec %d to be held by the file system" % count, lambda: len(share.held()) >= count)


def with_share(s, check):
    log = os.path.join(s.home, "started.log")
    share = SlowShare(s, os.path.join(s.home, "share"), "held tool", state_recorder(s, "held", log))
    try:
        check(share, log)
    finally:
        share.close()


def check_held_start_keeps_toolbar_answering(s):
    """A single button starts the program on the share, whose exec is
    held; the next button's program starts all the same, at the next click.
    Once the share answers, the held program runs. Both programs begin
    with every signal at its default and an empty mask, though the program
    ignores SIGPIPE and SIGQUIT and blocks SIGUSR2. Twice."""
    def check(share, log):
        marker = os.path.join(s.home, "bin", "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        faults.executable(marker, state_recorder(s, "marker", log))
        proc, toolbar = faults.start_with_singles(s, [("Held", share.file), ("Marker", marker)],
                                                  lambda: start_oddly(s))
        clean = "0000000000000000 0000000000000000"
        for round_ in (1, 2):
            held_start(s, share, toolbar, round_)
            singles.click(s, singles.single_button_middle(toolbar, 2))
            poll("the marker, started while a start is held (round %d)" % round_,
                 lambda: singles.lines(log).count("marker " + clean) == round_)
            expect(singles.lines(log).count("held " + clean) == round_ - 1, "the held program ran: %r"
                   % singles.lines(log))
            share.release()
            poll("the held program to run once its exec is answered (round %d)" % round_,
                 lambda: singles.lines(log).count("held " + clean) == round_)
            share.hold()
        expect(sorted(singles.lines(log)) == sorted(["held " + clean, "marker " + clean] * 2),
               "started: %r" % singles.lines(log))
        expect(s.message_box(proc) is None and proc.poll() is None, "a box, or the program ended")

    with_share(s, check)


def logout_and_start_again(s, proc, when):
    """A logout's SIGTERM ends the program at once (`when` says what it
    was doing), and the next start runs without a box: the new program and
    its toolbar."""
    proc.send_signal(signal.SIGTERM)
    expect_ended(proc, "the program after SIGTERM " + when)
    proc = s.start_korvane()
    toolbar = started(s, proc)
    expect(s.message_box(proc) is None, "the next start says: %r" % s.message_box(proc))
    return proc, toolbar


def check_held_start_then_logout(s):
    """A start held by the share, then a logout's SIGTERM: the program ends
    at once, its exit as ever; the next start runs. Once the share answers,
    the held programs run. Twice."""
    def check(share, log):
        proc, toolbar = faults.start_with_singles(s, [("Held", share.file)])
        for round_ in (1, 2):
            held_start(s, share, toolbar, round_)
            proc, toolbar = logout_and_start_again(s, proc, "while a start is held (round %d)" % round_)
        share.release()
        poll("the held programs to run", lambda: len(singles.lines(log)) == 2)

    with_share(s, check)


def check_held_start_then_killed(s):
    """A start held by the share, then the program killed (SIGKILL): the
    start still waiting holds none of its descriptors, so the next start
    finds no lock held and runs, no box saying the program already runs.
    Once the share answers, the held programs run. Twice."""
    def check(share, log):
        proc, toolbar = faults.start_with_singles(s, [("Held", share.file)])
        for round_ in (1, 2):
            held_start(s, share, toolbar, round_)
            proc.kill()
            proc.wait()
            proc = s.start_korvane()
            poll("the start after the kill (round %d) to show its toolbar, or a box, or to end" % round_,
                 lambda: s.toolbar(proc) or s.message_box(proc) or proc.poll() is not None)
            expect(s.message_box(proc) is None, "the start after the kill shows a box (round %d)" % round_)
            expect(proc.poll() is None, "the start after the kill ended (round %d)" % round_)
            toolbar = started(s, proc)
        share.release()
        poll("the held programs to run", lambda: len(singles.lines(log)) == 2)

    with_share(s, check)


def with_refused_share(s, check):
    """A share holding every open of its one file, a text without "#!"
    with the executable bit, and a desktop entry naming it as its
    program."""
    share = SlowShare(s, os.path.join(s.home, "share"), "held text", b"echo\ntrue\n", hold_all=True)
    entry = os.path.join(s.home, "apps", "held text.desktop")
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry, "w") as f:
        f.write('[Desktop Entry]\nType=Application\nName=Held Text\nExec="%s"\n' % share.file)
    try:
        check(share, entry)
    finally:
        share.close()


def refused_start_held(s, proc, share, toolbar, what):
    """Clicks the entry's single button (the first), answers the exec's
    open once it is held, and waits for the next open of the file, the
    refused start's look at it, to be held: made by another process than
    Korvane, which reads nothing of the file itself."""
    base = len(share.held())
    singles.click(s, singles.single_button_middle(toolbar, 1))
    poll("the exec to be held (%s)" % what, lambda: len(share.held()) >= base + 1)
    share.answer_held()
    poll("the refused start's look at the file to be held (%s)" % what, lambda: len(share.held()) >= base + 2)
    expect(share.held()[base + 1] != proc.pid, "Korvane read the refused program's file (%s)" % what)


def check_held_refusal_keeps_toolbar_answering(s):
    """The entry's program, a text, is refused once the share answers its
    exec; while the share holds the next open of it, the toolbar answers a
    click (the next button's program starts) and shows no box; once the
    share answers, one box tells the refusal, and no Open With follows.
    Twice."""
    def check(share, entry):
        log = os.path.join(s.home, "started.log")
        marker = os.path.join(s.home, "bin", "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        faults.executable(marker, state_recorder(s, "marker", log))
        proc, toolbar = faults.start_with_singles(s, [("Held", entry), ("Marker", marker)])
        for round_ in (1, 2):
            what = "round %d" % round_
            refused_start_held(s, proc, share, toolbar, what)
            singles.click(s, singles.single_button_middle(toolbar, 2))
            poll("the marker, started while the refusal waits for the share (%s)" % what,
                 lambda: len(singles.lines(log)) == round_)
            expect(s.message_box(proc) is None, "a box before the share answered (%s)" % what)
            share.release()
            faults.one_box_and_no_open_with(s, proc, "the refused text (%s)" % what)
            share.hold()
        expect(proc.poll() is None, "the program ended")

    with_refused_share(s, check)


def check_held_refusal_then_logout(s):
    """The entry's program, a text, is refused once the share answers its
    exec; while the share holds the next open of it, a logout's SIGTERM
    ends the program at once, its exit as ever, and the next start runs.
    Twice."""
    def check(share, entry):
        proc, toolbar = faults.start_with_singles(s, [("Held", entry)])
        for round_ in (1, 2):
            what = "round %d" % round_
            refused_start_held(s, proc, share, toolbar, what)
            proc, toolbar = logout_and_start_again(s, proc, "while a refusal waits for the share (%s)" % what)
        share.release()

    with_refused_share(s, check)


CHECKS = {
    "held_start_keeps_toolbar_answering": check_held_start_keeps_toolbar_answering,
    "held_start_then_logout": check_held_start_then_logout,
    "held_start_then_killed": check_held_start_then_killed,
    "held_refusal_keeps_toolbar_answering": check_held_refusal_keeps_toolbar_answering,
    "held_refusal_then_logout": check_held_refusal_then_logout,
}
