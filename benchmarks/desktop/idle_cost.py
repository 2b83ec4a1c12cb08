#!/usr/bin/env python3
"""Korvane's cost while idle: started past its first start on a private
display, the pointer away from the toolbar and no menu open, it is watched
for 30 seconds with the pointer still, then as long again with the pointer
moving about elsewhere on the screen. Prints its wake-ups per second
(context switches of all its threads) and its share of one core (user +
system time) for each. Targets, with the pointer still: at most 1 wake-up a
second and under 0.05 % of a core; the pointer moving elsewhere wakes it no
more often. Exits with 1 when a target is missed.

Usage: benchmarks/desktop/idle_cost.py [--program-dir DIR] [--seconds S] [--auto-hide]
(--auto-hide: with Auto Hide on, so the strip is moved up while watched)"""
import argparse
import glob
import os
import subprocess
import sys
import time

from desktop import DEFAULT_PROGRAM, Desktop

TICKS = os.sysconf("SC_CLK_TCK")
MAX_WAKEUPS = 1.0  # per second, all threads
MAX_SHARE = 0.05  # per cent of one core
AUTO_HIDE = 3  # the option position of Auto Hide


def switches(pid):
    """Context switches per thread: {tid: count}."""
    counts = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        tid = int(status.split("/")[4])
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        counts[tid] = counts.get(tid, 0) + int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return counts


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def watch(proc, seconds, during=None):
    """Wake-ups per thread and CPU share over `seconds`; `during(deadline)`
    runs meanwhile (else the watch just waits)."""
    s0, c0, t0 = switches(proc.pid), cpu_seconds(proc.pid), time.monotonic()
    if during:
        during(t0 + seconds)
    remaining = t0 + seconds - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)
    s1, c1, t1 = switches(proc.pid), cpu_seconds(proc.pid), time.monotonic()
    if proc.poll() is not None:
        raise RuntimeError("Korvane ended while watched")
    span = t1 - t0
    per_thread = {tid: (s1.get(tid, 0) - s0.get(tid, 0)) / span for tid in s1}
    return per_thread, 100.0 * (c1 - c0) / span, span


def report(title, proc, per_thread, share, span, wake_target, share_target):
    wakeups = sum(per_thread.values())
    met = wakeups <= wake_target and share < share_target
    print("%s, watched %.1f s:" % (title, span))
    print("  wake-ups:  %.2f per second, all threads (target <= %g) %s"
          % (wakeups, wake_target, "met" if wakeups <= wake_target else "MISSED"))
    for tid, rate in sorted(per_thread.items()):
        print("             %.2f per second in thread %d%s" % (rate, tid, " (the main thread)" if tid == proc.pid else ""))
    print("  CPU:       %.3f %% of a core (target < %g %%) %s"
          % (share, share_target, "met" if share < share_target else "MISSED"))
    print("  (CPU time is counted in 1/%d s; over %.0f s one tick is %.3f %%)" % (TICKS, span, 100.0 / TICKS / span))
    return met, wakeups


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program-dir", default=DEFAULT_PROGRAM)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--auto-hide", action="store_true")
    args = parser.parse_args()
    desk = Desktop()
    proc = None
    try:
        folder = desk.program_folder(args.program_dir, "Korvane", 10, [AUTO_HIDE] if args.auto_hide else [])
        # A start that runs on: mapwatch ends what it started, so this one
        # is started here and its toolbar awaited by polling.
        proc = subprocess.Popen([os.path.join(folder, "korvane")], env=desk.env, cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not subprocess.run(["xdotool", "search", "--pid", str(proc.pid)], env=desk.env,
                                 capture_output=True, text=True).stdout.strip():
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError("Korvane did not start")
            time.sleep(0.1)
        # The pointer far from the toolbar at the top; the start settles
        # (with Auto Hide the strip moves up meanwhile).
        subprocess.run(["xdotool", "mousemove", "512", "700"], env=desk.env, check=True)
        time.sleep(3)
        still = watch(proc, args.seconds)

        def wander(until):
            # Round the lower half of the screen, a step every 20 ms.
            n = 0
            while time.monotonic() < until:
                x, y = 100 + (n * 7) % 800, 400 + (n * 3) % 300
                subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=desk.env, check=True)
                n += 1
                time.sleep(0.02)

        moving = watch(proc, args.seconds, wander)
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=10)
        desk.close()
    ok_still, still_rate = report("Pointer still", proc, *still, MAX_WAKEUPS, MAX_SHARE)
    # Moving elsewhere it may not wake more often than when still (the
    # second's rounding aside); its CPU is not targeted (xdotool runs too).
    ok_moving, _ = report("Pointer moving elsewhere (CPU not targeted)", proc, *moving, max(still_rate, MAX_WAKEUPS),
                          100.0)
    return 0 if ok_still and ok_moving else 1


if __name__ == "__main__":
    sys.exit(main())
