#!/usr/bin/env python3
"""Times lossless-join-explain against lossless-join on every benchmark
family and prints Markdown tables: whole-process wall time (median of
several runs) and peak memory of `lossless-join SCHEMA REPORT`, of the
explanation in Markdown and in JSON (standard output to a file in the same
temporary folder as the report), the size of each explanation and the ratio
of its time and its peak to lossless-join's.

With --max-steps N each explanation lists only its first N steps (0: none,
which leaves the cost of recording the chase and proving the verdict).

--options adds a table of the explanation with other options, each set of
words (sets separated by "|") timed as one more command: its time, peak and
size, and its ratio to lossless-join and to the explanation with no option other
than --json when the set has it.
--baseline BUILD adds the default explanation of another build (its
lossless-join-explain in BUILD) to every round, so that a change is measured
against it under the same load: its ratios stand beside the new ones.

Every command of a family runs once per round, in turn, for --runs rounds.

Usage: python3 bench/explain.py [--runs N] [--families a,b,...] [--max-steps N]
                                [--options "WORDS|WORDS|..."] [--baseline BUILD]
                                [--tool PATH --explain PATH]   (built executables
                                                                instead of the bench build)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as bench  # noqa: E402  (the build and the timed runs of bench/run.py)


def commands_of(args, tool, explain, schema, report):
    """The commands timed for one family, by name: (argv, output file or None)."""
    limit = [] if args.max_steps is None else ["--max-steps", str(args.max_steps)]
    commands = {"tool": ([tool, schema, report], None),
                "md": ([explain] + limit + [schema], "out"),
                "json": ([explain, "--json"] + limit + [schema], "out")}
    if args.baseline:
        old = os.path.join(args.baseline, "lossless-join-explain")
        commands["old md"] = ([old] + limit + [schema], "out")
        commands["old json"] = ([old, "--json"] + limit + [schema], "out")
    for words in args.option_sets:
        commands["opt " + words] = ([explain] + words.split() + [schema], "out")
    return commands


def time_family(args, commands, folder):
    """Median wall seconds, peak KiB and output MB of each command, in rounds."""
    runs = {name: [] for name in commands}
    sizes = {}
    for _ in range(args.runs):
        for name, (argv, output) in commands.items():
            out = os.path.join(folder, "explanation") if output else None
            runs[name].append(bench.timed_run(argv, out))
            sizes[name] = os.path.getsize(out) / 1e6 if out else 0
    return {name: (statistics.median(r[0] for r in runs[name]),
                   statistics.median(r[1] for r in runs[name]), sizes[name]) for name in runs}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--families", default=",".join(bench.FAMILIES))
    parser.add_argument("--options", default="")
    parser.add_argument("--baseline", default="")
    parser.add_argument("--max-steps", type=int)
    parser.add_argument("--tool")
    parser.add_argument("--explain")
    args = parser.parse_args()
    args.option_sets = [words.strip() for words in args.options.split("|") if words.strip()]
    if args.tool is None or args.explain is None:
        bench.build()
    tool = args.tool or os.path.join(bench.BUILD, "lossless-join")
    explain = args.explain or os.path.join(bench.BUILD, "lossless-join-explain")
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        for family in args.families.split(","):
            schema = os.path.join(folder, family + ".txt")
            subprocess.run([sys.executable, os.path.join(bench.ROOT, "bench", "generate.py"),
                            family, schema], check=True)
            commands = commands_of(args, tool, explain, schema, os.path.join(folder, "report"))
            results[family] = time_family(args, commands, folder)
            print(f"{family}: done", file=sys.stderr, flush=True)
    print_tables(args, results)


def print_tables(args, results):
    old = ["old md", "old json"] if args.baseline else []
    header = ("| family | lossless-join (ms) | peak (MiB) | explain (ms) | peak (MiB) | Markdown (MB)"
              " | time ratio | peak ratio | explain --json (ms) | peak (MiB) | JSON (MB)"
              " | time ratio | peak ratio |")
    header += "".join(f" {name} ratio |" for name in old)
    print(header)
    print("|---|" + "---:|" * (12 + len(old)))
    for family, r in results.items():
        base, base_peak = r["tool"][0], r["tool"][1]
        cells = [family, f"{base * 1000:.1f}", f"{base_peak / 1024:.1f}"]
        for name in ["md", "json"]:
            wall, peak, size = r[name]
            cells += [f"{wall * 1000:.1f}", f"{peak / 1024:.1f}", f"{size:.1f}", f"{wall / base:.2f}x",
                      f"{peak / base_peak:.2f}x"]
        cells += [f"{r[name][0] / base:.2f}x" for name in old]
        print("| " + " | ".join(cells) + " |")
    if not args.option_sets:
        return
    print()
    print("| family | options | explain (ms) | peak (MiB) | output (MB) | ratio to lossless-join"
          " | ratio to no option |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for family, r in results.items():
        for words in args.option_sets:
            wall, peak, size = r["opt " + words]
            plain = r["json" if "--json" in words.split() else "md"][0]
            print(f"| {family} | `{words}` | {wall * 1000:.1f} | {peak / 1024:.1f} | {size:.1f} "
                  f"| {wall / r['tool'][0]:.2f}x | {wall / plain:.2f}x |")


if __name__ == "__main__":
    main()
