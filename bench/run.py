#!/usr/bin/env python3
"""Builds the tool and the benchmark programs, generates every benchmark
family and prints a Markdown table of figures:

- the input's size;
- tool wall time and peak memory: whole `lossless-join` runs, median of
  several, and the peak per byte of input;
- for the families of plain lines (`lines`, `sparse`), the tool's time over
  the floor's: bench/floor.cpp reads the same lines and makes one write per
  line, the least that the report's flush per line allows;
- stored cells after the chase, and the chase alone (median, in-process);
- the step-by-step reference chase on a full matrix, where it fits in memory
  and ends within a minute, and how many times slower it is.

Usage: python3 bench/run.py [--runs N] [--families a,b,...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
# The -chased families keep the chase in the tool's time where the verdict would otherwise be
# told before it (see generate.py).
FAMILIES = ["random-0.05", "random-0.15", "chain-199", "chain-2000", "sparse", "sparse-chased",
            "spine", "spine-chased", "lines", "shared-lhs-0", "shared-lhs-1", "shared-lhs-2",
            "many-lhs-4000", "many-lhs-8000", "many-lhs-8000-chased", "many-lhs-agree-8000",
            "many-lhs-cycle-8000", "many-lhs-cycle-8000-chased"]
FLOOR_FAMILIES = {"lines", "sparse", "sparse-chased"}
REFERENCE_CELL_LIMIT = 50_000_000  # a full matrix of 4-byte symbols, 200 MB
REFERENCE_SECONDS = 60


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DLJ_BENCH=ON", "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j"], check=True, stdout=subprocess.DEVNULL)


def timed_run(command, stdout_path=None):
    """Wall seconds and peak resident KiB of one run of `command`, its standard
    output thrown away or written to `stdout_path`. The peak comes from
    /usr/bin/time, whose own small process forks the command."""
    with open(stdout_path or os.devnull, "wb") as out:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=out,
                                stderr=subprocess.PIPE, text=True)
        wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{command} failed: {result.stderr}")
    return wall, int(result.stderr.split()[-1])


def median_run(command, runs, stdout_path=None):
    results = [timed_run(command, stdout_path) for _ in range(runs)]
    return statistics.median(r[0] for r in results), statistics.median(r[1] for r in results)


def figures(line):
    return dict(item.split("=", 1) for item in line.split())


def shape(path):
    """Rows and columns of the tableau that a schema file gives."""
    rows, names = 0, set()
    with open(path, "rb") as f:
        for line in f:
            line = line.rstrip(b"\n")
            if not line:
                break
            rows += 1
            names.update(line.split(b","))
        for line in f:
            line = line.rstrip(b"\n")
            if not line:
                break
            names.update(line.replace(b"->", b",").split(b","))
    return rows, len(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--families", default=",".join(FAMILIES))
    args = parser.parse_args()
    build()
    tool = os.path.join(BUILD, "lossless-join")
    harness = os.path.join(BUILD, "bench", "chase_bench")
    floor = os.path.join(BUILD, "bench", "floor")
    print("| family | input (KB) | tool wall (ms) | tool peak (MiB) | peak / input byte "
          "| tool / floor | stored cells | chase (ms) | reference chase (ms) | reference / chase |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as work:
        for family in args.families.split(","):
            schema = os.path.join(work, family + ".txt")
            report = os.path.join(work, family + ".report")
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), family,
                            schema], check=True)
            size = os.path.getsize(schema)
            wall, peak = median_run([tool, schema, report], args.runs)
            floor_ratio = "n/a"
            if family in FLOOR_FAMILIES:
                floor_wall, _ = median_run([floor, schema, report], args.runs)
                floor_ratio = f"{wall / floor_wall:.2f} (floor {floor_wall * 1000:.0f} ms)"
            fast = figures(subprocess.run([harness, schema, "--runs", str(args.runs)],
                                          check=True, capture_output=True, text=True).stdout)
            reference, ratio = reference_figures(harness, schema, fast, family)
            print(f"| {family} | {size / 1024:.0f} | {wall * 1000:.1f} | {peak / 1024:.1f} "
                  f"| {peak * 1024 / size:.1f} | {floor_ratio} | {fast['cells']} "
                  f"| {float(fast['chase_ms']):.2f} | {reference} | {ratio} |", flush=True)


def reference_figures(harness, schema, fast, family):
    """The reference chase's time and its ratio to the chase's, or why it was not run."""
    rows, columns = shape(schema)
    if rows * columns > REFERENCE_CELL_LIMIT:
        return f"not run ({rows} x {columns} matrix)", "n/a"
    try:
        slow = figures(subprocess.run([harness, schema, "--reference"], check=True,
                                      capture_output=True, text=True,
                                      timeout=REFERENCE_SECONDS).stdout)
    except subprocess.TimeoutExpired:
        return (f"> {REFERENCE_SECONDS * 1000}",
                f"> {REFERENCE_SECONDS * 1000 / float(fast['chase_ms']):.0f}x")
    if slow["verdict"] != fast["verdict"]:
        sys.exit(f"{family}: verdicts differ")
    return (f"{float(slow['reference_ms']):.0f}",
            f"{float(slow['reference_ms']) / float(fast['chase_ms']):.0f}x")

if __name__ == "__main__":
    main()
