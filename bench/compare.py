#!/usr/bin/env python3
"""Compares two builds of lossless-join on every benchmark family: runs the
old and the new executable in turn (old, new, old, new, ...), so that load
from other work hits both alike, checks that their reports are the same
bytes, and prints a Markdown table of median wall time and peak memory of
each, with the ratio new / old.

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
    print("| family | old (ms) | new (ms) | new / old | old peak (MiB) | new peak (MiB) |")
    print("|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for family in args.families.split(","):
            schema = os.path.join(folder, family + ".txt")
            subprocess.run([sys.executable, os.path.join(bench.ROOT, "bench", "generate.py"),
                            family, schema], check=True)
            reports = {side: os.path.join(folder, side + ".report") for side in ("old", "new")}
            runs = {"old": [], "new": []}
            for _ in range(args.runs):
                for side in ("old", "new"):
                    tool = getattr(args, side)
                    runs[side].append(bench.timed_run([tool, schema, reports[side]]))
            if not filecmp.cmp(reports["old"], reports["new"], shallow=False):
                sys.exit(f"{family}: the reports differ")
            wall = {side: statistics.median(r[0] for r in runs[side]) for side in runs}
            peak = {side: statistics.median(r[1] for r in runs[side]) for side in runs}
            print(f"| {family} | {wall['old'] * 1000:.1f} | {wall['new'] * 1000:.1f} "
                  f"| {wall['new'] / wall['old']:.2f} | {peak['old'] / 1024:.1f} "
                  f"| {peak['new'] / 1024:.1f} |", flush=True)


if __name__ == "__main__":
    main()
