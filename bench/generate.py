#!/usr/bin/env python3
"""Writes the benchmark schema files of one family into a folder.

Usage: generate.py FAMILY OUT_FILE [SEED]
Families: random-0.05, random-0.15, chain-199, chain-2000, sparse, spine, lines,
shared-lhs-0, shared-lhs-1, shared-lhs-2, many-lhs-N, many-lhs-agree-N, many-lhs-cycle-N
(N rows and N left sides of five columns, e.g. many-lhs-4000). FAMILY-chased is FAMILY with a
trivial dependency N->N for each name N that no rhs names: the chase and its fixpoint are the
same, but the verdict can no longer be told before the chase from the columns no step changes.
"""
import random
import sys


def random_family(rng, n, m, f, density):
    names = [f"A{k}" for k in range(m)]
    lines = []
    for _ in range(n):
        component = [a for a in names if rng.random() < density]
        if not component:
            component = [rng.choice(names)]
        lines.append(",".join(component))
    lines.append("")
    for _ in range(f):
        lhs = rng.sample(names, rng.choice([1, 1, 2, 3]))
        rhs = rng.sample(names, rng.choice([1, 2]))
        lines.append(",".join(lhs) + "->" + ",".join(rhs))
    return lines


def chain_family(m):
    # X1,X2 / X2,X3 / ...; Xi->Xi+1 from the last to the first.
    lines = [f"X{i},X{i + 1}" for i in range(1, m)]
    lines.append("")
    lines += [f"X{i}->X{i + 1}" for i in range(m - 1, 0, -1)]
    return lines


def sparse_family(rng, n, m, f):
    names = [f"A{k}" for k in range(m)]
    lines = [",".join(rng.sample(names, 2)) for _ in range(n)]
    lines.append("")
    for _ in range(f):
        lhs = rng.sample(names, rng.choice([1, 2]))
        lines.append(",".join(lhs) + "->" + rng.choice(names))
    return lines


def spine_family(n, f):
    lines = [f"S,A{i}" for i in range(n)]
    lines.append("")
    lines += [f"S->A{j}" for j in range(f)]
    return lines


def lines_family(n):
    return [f"L{i}" for i in range(n)]


def shared_lhs_family(n, k):
    # n rows and n equal dependencies whose lhs is the first k of A, B, C and
    # whose rhs is the next one: "A" (an empty lhs), "A->B" or "A,B->C".
    names = ["A", "B", "C", "D"][:k + 1]
    dependency = ",".join(names[:k]) + "->" + names[k] if k > 0 else names[0]
    return [",".join(names)] * n + [""] + [dependency] * n


def five_subsets(rng, n):
    """n distinct 5-subsets of X1..X30, as lhs texts."""
    seen, lhs = set(), []
    while len(lhs) < n:
        subset = tuple(sorted(rng.sample(range(1, 31), 5)))
        if subset not in seen:
            seen.add(subset)
            lhs.append(",".join(f"X{k}" for k in subset))
    return lhs


def many_lhs_family(rng, n, kind):
    # n rows in pairs (row i holds P<i div 2>), made to agree on Y and so on
    # X1..X30, then n distinct multi-column left sides over those 30 columns:
    # every group pairs each pair of rows again. "agree": every row agrees on
    # everything. "cycle": the left sides feed Y, which feeds X1..X30, the
    # dependency that fills their columns last in the list.
    fill = "Y->" + ",".join(f"X{k}" for k in range(1, 31))
    if kind == "agree":
        return ["P"] * n + ["", fill, "P->Y"] + [x + "->T" for x in five_subsets(rng, n)]
    lines = [f"P{i // 2}" for i in range(n)] + [""]
    pairs = [f"P{i}->Y" for i in range(n // 2 + 1)]
    if kind == "cycle":
        return lines + pairs + [x + "->Y" for x in five_subsets(rng, n)] + [fill]
    return lines + [fill] + pairs + [x + "->T" for x in five_subsets(rng, n)]


def with_trivial_dependencies(lines):
    """The lines with N->N added for each name N that no rhs names, in the order first seen."""
    blank = lines.index("") if "" in lines else len(lines)
    on_rhs = {name for line in lines[blank + 1:] if "->" in line
              for name in line.split("->")[1].split(",")}
    names = dict.fromkeys(name for line in lines if line
                          for side in line.split("->") for name in side.split(",") if name)
    if blank == len(lines):
        lines = lines + [""]
    return lines + [f"{name}->{name}" for name in names if name not in on_rhs]


def family_lines(family, rng):
    if family.startswith("random-"):
        lines = random_family(rng, 200, 200, 200, float(family.split("-")[1]))
    elif family.startswith("chain-"):
        lines = chain_family(int(family.split("-")[1]))
    elif family == "sparse":
        lines = sparse_family(rng, 100_000, 100_000, 100_000)
    elif family == "spine":
        lines = spine_family(100_000, 300)
    elif family == "lines":
        lines = lines_family(1_000_000)
    elif family.startswith("many-lhs-"):
        parts = family.split("-")
        lines = many_lhs_family(rng, int(parts[-1]), parts[2] if len(parts) == 4 else "")
    elif family.startswith("shared-lhs-"):
        lines = shared_lhs_family(100_000, int(family.split("-")[2]))
    else:
        sys.exit(f"unknown family {family}")
    return lines


def main():
    family, out = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    if family.endswith("-chased"):
        lines = with_trivial_dependencies(family_lines(family[:-len("-chased")], rng))
    else:
        lines = family_lines(family, rng)
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
