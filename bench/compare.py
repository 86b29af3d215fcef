#!/usr/bin/env python3
"""Compares two builds of lossless-join on every benchmark family: runs the
old and the new executable in turn (old, new, old, new, ...), so that load
from other work hits both alike, checks that their reports and their
console output are the same bytes (a run that fails stops the comparison),
and prints a Markdown table of median wall time and peak memory of each,
with the ratios new / old.

Usage: python3 bench/compare.py OLD_TOOL NEW_TOOL [--runs N] [--families a,b,...]
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402  (the families and the timed runs of bench/run.py)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--families", default=",".join(bench.FAMILIES))
    args = parser.parse_args()
    print("| family | input (KB) | old (ms) | new (ms) | new / old | old peak (MiB) "
          "| new peak (MiB) | new / old |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for family in args.families.split(","):
            schema = os.path.join(folder, family + ".txt")
            subprocess.run([sys.executable, os.path.join(bench.ROOT, "bench", "generate.py"),
                            family, schema], check=True)
            reports = {side: os.path.join(folder, side + ".report") for side in ("old", "new")}
            consoles = {side: os.path.join(folder, side + ".out") for side in ("old", "new")}
            runs = {"old": [], "new": []}
            for _ in range(args.runs):
                for side in ("old", "new"):
                    tool = getattr(args, side)
                    runs[side].append(bench.timed_run([tool, schema, reports[side]],
                                                      consoles[side]))
            for files in (reports, consoles):
                if not filecmp.cmp(files["old"], files["new"], shallow=False):
                    sys.exit(f"{family}: {os.path.basename(files['old'])} and "
                             f"{os.path.basename(files['new'])} differ")
            wall = {side: statistics.median(r[0] for r in runs[side]) for side in runs}
            peak = {side: statistics.median(r[1] for r in runs[side]) for side in runs}
            print(f"| {family} | {os.path.getsize(schema) / 1024:.0f} | {wall['old'] * 1000:.1f} "
                  f"| {wall['new'] * 1000:.1f} | {wall['new'] / wall['old']:.2f} "
                  f"| {peak['old'] / 1024:.1f} | {peak['new'] / 1024:.1f} "
                  f"| {peak['new'] / peak['old']:.2f} |", flush=True)

if __name__ == "__main__":
    main()
