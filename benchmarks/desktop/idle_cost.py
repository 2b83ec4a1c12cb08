#!/usr/bin/env python3
"""Korvane's cost while idle: started past its first start on a private
display, the pointer away from the toolbar and no menu open, it is watched
for 30 seconds. Prints its wake-ups per second (context switches of all its
threads) and its share of one core (user + system time). Targets: at most
3 wake-ups a second and under 0.1 % of a core.

Usage: benchmarks/desktop/idle_cost.py [--program-dir DIR] [--seconds S]"""
import argparse
import glob
import os
import subprocess
import sys
import time

from desktop import DEFAULT_PROGRAM, Desktop

TICKS = os.sysconf("SC_CLK_TCK")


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program-dir", default=DEFAULT_PROGRAM)
    parser.add_argument("--seconds", type=float, default=30.0)
    args = parser.parse_args()
    desk = Desktop()
    proc = None
    try:
        folder = desk.program_folder(args.program_dir, "Korvane", 10)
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
        # The pointer far from the toolbar at the top; the start settles.
        subprocess.run(["xdotool", "mousemove", "512", "700"], env=desk.env, check=True)
        time.sleep(3)
        s0, c0, t0 = switches(proc.pid), cpu_seconds(proc.pid), time.monotonic()
        time.sleep(args.seconds)
        s1, c1, t1 = switches(proc.pid), cpu_seconds(proc.pid), time.monotonic()
        if proc.poll() is not None:
            raise RuntimeError("Korvane ended while watched")
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=10)
        desk.close()
    span = t1 - t0
    per_thread = {tid: (s1.get(tid, 0) - s0.get(tid, 0)) / span for tid in s1}
    wakeups = sum(per_thread.values())
    share = 100.0 * (c1 - c0) / span
    print("watched:   %.1f s" % span)
    print("wake-ups:  %.2f per second, all threads (target <= 3) %s" % (wakeups, "met" if wakeups <= 3 else "MISSED"))
    for tid, rate in sorted(per_thread.items()):
        print("           %.2f per second in thread %d%s" % (rate, tid, " (the main thread)" if tid == proc.pid else ""))
    print("CPU:       %.3f %% of a core (target < 0.1 %%) %s" % (share, "met" if share < 0.1 else "MISSED"))
    print("(CPU time is counted in 1/%d s; over %.0f s one tick is %.3f %%)" % (TICKS, t1 - t0,
                                                                                100.0 / TICKS / (t1 - t0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
