#!/usr/bin/env python3
"""Times the explanation's analyses (the counterexample, the two-component
test, dependency preservation and the notes on the input) on every benchmark
family, in-process with bench/analyses_bench (median of several runs each),
beside the whole-process wall time of `lossless-join SCHEMA REPORT`, and
prints a Markdown table with their sum as a share of lossless-join's time,
and the harness's peak memory before the analyses and after them.

Usage: python3 bench/analyses.py [--runs N] [--families a,b,...]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402  (the build and the timed runs of bench/run.py)

ANALYSES = ["columns_ms", "counterexample_ms", "two_components_ms", "preservation_ms", "notes_ms"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--families", default=",".join(bench.FAMILIES))
    args = parser.parse_args()
    bench.build()
    tool = os.path.join(bench.BUILD, "lossless-join")
    harness = os.path.join(bench.BUILD, "bench", "analyses_bench")
    print("| family | verdict | lossless-join (ms) | columns (ms) | counterexample (ms) | cells read"
          " | two components (ms) | preservation (ms) | outcome | notes (ms) | notes"
          " | analyses / lossless-join | peak before (MiB) | after (MiB) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for family in args.families.split(","):
            schema = os.path.join(folder, family + ".txt")
            subprocess.run([sys.executable, os.path.join(bench.ROOT, "bench", "generate.py"),
                            family, schema], check=True)
            base, _ = bench.median_run([tool, schema, os.path.join(folder, "report")], args.runs)
            f = bench.figures(subprocess.run([harness, schema, "--runs", str(args.runs)],
                                             check=True, capture_output=True, text=True).stdout)
            total = sum(float(f[key]) for key in ANALYSES)
            verdict = "lossless" if f["verdict"] == "1" else "lossy"
            print(f"| {family} | {verdict} | {base * 1000:.1f} | {float(f['columns_ms']):.1f}"
                  f" | {float(f['counterexample_ms']):.1f} | {f['counterexample_work']}"
                  f" | {float(f['two_components_ms']):.2f} | {float(f['preservation_ms']):.1f}"
                  f" | {f['preservation']} | {float(f['notes_ms']):.1f} | {f['notes']}"
                  f" | {total / (base * 1000):.2f} | {int(f['peak_before_kib']) / 1024:.1f}"
                  f" | {int(f['peak_after_kib']) / 1024:.1f} |", flush=True)


if __name__ == "__main__":
    main()
