#!/usr/bin/env python3
"""Korvane's start against a bare Qt strip with a text label, side by side
in one run: each round starts the strip, Korvane with a few menu buttons
and Korvane with many, in turn, and times each from the exec until the X
server maps its toolbar. Prints the medians, the median of the per-round
ratios Korvane / strip (target: at most 1.3) and the cost of one more menu
button (target: at most 0.3 ms); exits with 1 when a target is missed.
Korvane shows its splash screen first, as a user's start does.

Usage: benchmarks/desktop/start_cost.py [--program-dir DIR] [--rounds N]"""
import argparse
import os
import subprocess
import sys

from desktop import DEFAULT_PROGRAM, Desktop, build_helpers, median

FEW, MANY = 10, 50
MAX_RATIO = 1.3
MAX_PER_BUTTON = 0.3  # ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program-dir", default=DEFAULT_PROGRAM)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    desk = Desktop()
    try:
        mapwatch, strip = build_helpers(desk.root)
        few = desk.program_folder(args.program_dir, "Korvane-few", FEW)
        many = desk.program_folder(args.program_dir, "Korvane-many", MANY)

        def timed(program, cwd):
            out = subprocess.run([mapwatch, "20000", program], env=desk.env, cwd=cwd, capture_output=True,
                                 text=True).stdout.strip()
            if out == "timeout":
                raise RuntimeError("%s showed no toolbar" % program)
            return float(out)

        # One unmeasured start each: caches warm, first builds done.
        for program, cwd in ((strip, desk.root), (os.path.join(few, "korvane"), few),
                             (os.path.join(many, "korvane"), many)):
            timed(program, cwd)
        rows = []
        for _ in range(args.rounds):
            rows.append((timed(strip, desk.root), timed(os.path.join(few, "korvane"), few),
                         timed(os.path.join(many, "korvane"), many)))
    finally:
        desk.close()
    ratio = median([k / s for s, k, _ in rows])
    per_button = median([(m - k) / (MANY - FEW) for _, k, m in rows])
    print("rounds: %d" % len(rows))
    print("bare Qt strip:           %8.1f ms (median)" % median([r[0] for r in rows]))
    print("Korvane, %2d menu buttons: %8.1f ms (median)" % (FEW, median([r[1] for r in rows])))
    print("Korvane, %2d menu buttons: %8.1f ms (median)" % (MANY, median([r[2] for r in rows])))
    print("ratio Korvane / strip:   %8.2f (median of the rounds; target <= %g) %s"
          % (ratio, MAX_RATIO, "met" if ratio <= MAX_RATIO else "MISSED"))
    print("per extra menu button:   %8.3f ms (target <= %g) %s"
          % (per_button, MAX_PER_BUTTON, "met" if per_button <= MAX_PER_BUTTON else "MISSED"))
    return 0 if ratio <= MAX_RATIO and per_button <= MAX_PER_BUTTON else 1


if __name__ == "__main__":
    sys.exit(main())
