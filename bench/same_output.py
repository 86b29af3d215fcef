#!/usr/bin/env python3
"""Checks that two builds give the same bytes: runs the old and the new
lossless-join (and, when both folders have it, lossless-join-explain in
Markdown, JSON and LaTeX with the options of EXPLAIN_OPTIONS) on random
schema files and on the files given, and compares every report, message and
exit status, and every explanation. Prints one line per difference and a count; exits 1 on any.

The random files mix the shapes that steer the chase (multi-column left
sides over shared columns, cycles, empty left sides, repeated dependencies)
with the odd bytes that steer the reader (CR, NUL, bytes above 127, arrows
at the ends of a line, empty names, a second blank line, no final newline).

Usage: python3 bench/same_output.py OLD_BUILD_DIR NEW_BUILD_DIR [--count N] [--seed S]
       [FILE ...]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile


def random_schema(rng):
    pool = [f"A{k}" for k in range(rng.randint(1, 12))]
    if rng.random() < 0.2:
        pool += ["", "\r", "B\x00", "\xe9", "-", ">", "a b", " A1", "A2\t", "`A", "\xef\xbb\xbfA"]

    def names(low, high):
        return ",".join(rng.choice(pool) for _ in range(rng.randint(low, high)))

    # Now and then enough rows for columns to turn dense, or more left sides
    # on one column than the chase tries one by one.
    many_rows, many_lhs = rng.random() < 0.1, rng.random() < 0.15
    lines = [names(1, 5) for _ in range(rng.randint(0, 90 if many_rows else 14))]
    lines.append("")
    if many_lhs:
        for _ in range(rng.randint(18, 45)):
            lines.append("A0," + names(1, 2) + "->" + names(1, 1))
    for _ in range(rng.randint(0, 16)):
        shape = rng.random()
        if shape < 0.1:
            lines.append(names(1, 3))  # no arrow: an empty lhs
        elif shape < 0.15:
            lines.append(rng.choice(["->", "A0->", "->A0", "-A0>", "A0->A1->A2", ">A0-"]))
        else:
            lines.append(names(0, 4) + "->" + names(1, 3))
    if rng.random() < 0.1:
        lines += ["", names(1, 3) + "->" + names(1, 2)]  # after the second blank line
    text = "\n".join(lines)
    if rng.random() < 0.8:
        text += "\n"
    if rng.random() < 0.1:
        text = text.replace("\n", "\r\n")
    return text.encode("latin-1")


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, timeout=600)
    return result.returncode, result.stdout, result.stderr


def tool_outcome(build, schema, work):
    report = os.path.join(work, "report.txt")
    if os.path.exists(report):
        os.remove(report)
    outcome = run([os.path.join(build, "lossless-join"), schema, report], work)
    with open(report, "rb") as f:
        return outcome + (f.read(),)


# The explanation's forms and the options that change what the schema section, the tableaux
# and the notes show.
EXPLAIN_OPTIONS = ([], ["--json"], ["--max-steps", "2"], ["--json", "--max-steps", "0"],
                   ["--latex"], ["--latex-fragment", "--columns", "bytes", "--notation", "textbook"],
                   ["--tableaux", "each", "--order", "passes", "--columns", "bytes"],
                   ["--json", "--columns", "bytes", "--stop", "first-row"])


def explain_outcomes(build, schema, work):
    explain = os.path.join(build, "lossless-join-explain")
    return [run([explain] + options + [schema], work) for options in EXPLAIN_OPTIONS]


def compare(old, new, schema, work, with_explain):
    differences = []
    if tool_outcome(old, schema, work) != tool_outcome(new, schema, work):
        differences.append("lossless-join")
    if with_explain and explain_outcomes(old, schema, work) != explain_outcomes(new, schema, work):
        differences.append("lossless-join-explain")
    return differences


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_intermixed_args()
    args.old, args.new = os.path.abspath(args.old), os.path.abspath(args.new)
    with_explain = all(os.path.exists(os.path.join(b, "lossless-join-explain"))
                       for b in (args.old, args.new))
    rng = random.Random(args.seed)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        checks = [(path, None) for path in args.files]
        checks += [(f"random #{i}", random_schema(rng)) for i in range(args.count)]
        for name, data in checks:
            schema = os.path.abspath(name) if data is None else os.path.join(work, "schema.txt")
            if data is not None:
                with open(schema, "wb") as f:
                    f.write(data)
            for what in compare(args.old, args.new, schema, work, with_explain):
                failures += 1
                print(f"DIFFERENT {what}: {name}", flush=True)
                if data is not None:
                    print("  schema bytes:", repr(data[:300]))
    print(f"{len(checks)} files, {'both commands' if with_explain else 'lossless-join'}, "
          f"{failures} differences")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
