#!/usr/bin/env python3
"""Times lossless-join-explain against lossless-join on every benchmark
family and prints a Markdown table: whole-process wall time (median of
several runs) and peak memory of `lossless-join SCHEMA REPORT`, of the
explanation in Markdown and in JSON (standard output to a file in the same
temporary folder as the report), the size of each explanation and the ratio
of its time to lossless-join's.

With --max-steps N each explanation lists only its first N steps (0: none,
which leaves the cost of recording the chase and proving the verdict).

Usage: python3 bench/explain.py [--runs N] [--families a,b,...] [--max-steps N]
       [--tool PATH --explain PATH]   (built executables instead of the bench build)
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402  (the build and the timed runs of bench/run.py)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--families", default=",".join(bench.FAMILIES))
    parser.add_argument("--max-steps", type=int)
    parser.add_argument("--tool")
    parser.add_argument("--explain")
    args = parser.parse_args()
    if args.tool is None or args.explain is None:
        bench.build()
    tool = args.tool or os.path.join(bench.BUILD, "lossless-join")
    explain = args.explain or os.path.join(bench.BUILD, "lossless-join-explain")
    limit = [] if args.max_steps is None else ["--max-steps", str(args.max_steps)]
    print("| family | lossless-join (ms) | peak (MiB) | explain (ms) | peak (MiB) | Markdown (MB)"
          " | time ratio | peak ratio | explain --json (ms) | peak (MiB) | JSON (MB) | time ratio"
          " | peak ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for family in args.families.split(","):
            schema = os.path.join(folder, family + ".txt")
            subprocess.run([sys.executable, os.path.join(bench.ROOT, "bench", "generate.py"),
                            family, schema], check=True)
            report = os.path.join(folder, "report.txt")
            out = os.path.join(folder, "explanation")
            base, base_peak = bench.median_run([tool, schema, report], args.runs)
            cells = [family, f"{base * 1000:.1f}", f"{base_peak / 1024:.1f}"]
            for options in ([], ["--json"]):
                wall, peak = bench.median_run([explain] + options + limit + [schema], args.runs,
                                              out)
                size = os.path.getsize(out) / 1e6
                cells += [f"{wall * 1000:.1f}", f"{peak / 1024:.1f}", f"{size:.1f}",
                          f"{wall / base:.2f}x", f"{peak / base_peak:.2f}x"]
            print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
