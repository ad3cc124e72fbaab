"""The figures of the cost benchmark's second protocol, what a user gets.

  cost_choice_report.py CASES_DIR CHOICES_DIR

CHOICES_DIR holds ours.csv, rpart.csv and sklearn.csv (one line per case, split and budget: the
tree the tool chose from the training rows and its test accuracy and mean test cost per row) and
seconds.csv (tool, seconds, jobs). Prints Markdown.

Each of our ways of choosing meets rpart and scikit-learn on its own. A cell is a case and a budget
level; a tool's figures there are its mean test accuracy and mean test cost over the splits. The
cell goes to every tool with the best mean accuracy among those whose mean cost is within 1.1 x
the mean budget (none when no tool is). A choice breaks its budget when its test cost is above it.
"""

import os
import sys

from cost_common import cases, read_choices

PEERS = ["rpart", "sklearn"]
SLACK = 1.1
EPS = 1e-9


def cell_figures(choices, tool, case, level):
    """Mean test accuracy, mean test cost and mean budget of a tool in a cell; None when a split lacks
    a choice."""
    mine = [c for c in choices if c["tool"] == tool and c["case"] == case and c["level"] == level]
    if not mine or len(mine) < len({c["split"] for c in choices if c["case"] == case}):
        return None
    n = len(mine)
    return (sum(c["accuracy"] for c in mine) / n, sum(c["cost"] for c in mine) / n,
            sum(c["budget"] for c in mine) / n)


def winners(choices, tools, case, level):
    figures = {t: cell_figures(choices, t, case, level) for t in tools}
    eligible = {t: f for t, f in figures.items() if f is not None and f[1] <= SLACK * f[2] + EPS}
    if not eligible:
        return []
    best = max(f[0] for f in eligible.values())
    return [t for t, f in eligible.items() if f[0] >= best - EPS]


def main(cases_dir, choices_dir):
    choices = [c for tool in ["ours"] + PEERS for c in read_choices(os.path.join(choices_dir, f"{tool}.csv"))]
    names = cases(cases_dir)
    levels = sorted({c["level"] for c in choices})
    ours_ways = sorted({c["tool"] for c in choices if c["tool"].startswith("ours")},
                       key=lambda t: ["ours-grid", "ours-factory", "ours-cv-grid", "ours-cv-factory"].index(t))
    cells = len(names) * len(levels)
    level_names = " / ".join(f"{100 * level:g}" for level in levels)

    print(f"### Cells won ({len(names)} cases x {len(levels)} budgets = {cells} cells)\n")
    print(f"| ours chose by | cells won by ours / rpart / scikit-learn | at {level_names} %: "
          f"ours vs the best peer |")
    print("|---|---|---|")
    won_by_case = {}
    for way in ours_ways:
        tools = [way] + PEERS
        won = {(case, level): winners(choices, tools, case, level) for case in names for level in levels}
        won_by_case[way] = won
        total = [sum(t in w for w in won.values()) for t in tools]
        per_level = []
        for level in levels:
            at = [sum(t in won[case, level] for case in names) for t in tools]
            per_level.append(f"{at[0]}–{max(at[1:])}")
        print(f"| {way} | {' / '.join(map(str, total))} | {', '.join(per_level)} |")

    print("\n### Budgets broken on the test rows\n")
    print("| tool | choices above their budget | of | largest test cost / budget |")
    print("|---|---|---|---|")
    for tool in ours_ways + PEERS:
        mine = [c for c in choices if c["tool"] == tool]
        broken = [c for c in mine if c["cost"] > c["budget"] + EPS]
        worst = max((c["cost"] / c["budget"] for c in mine), default=0)
        print(f"| {tool} | {len(broken)} | {len(mine)} | {worst:.2f} |")

    print("\n### Time\n")
    print("| tool | seconds (wall) | parallel jobs |")
    print("|---|---|---|")
    with open(os.path.join(choices_dir, "seconds.csv")) as f:
        for line in f:
            tool, seconds, jobs = line.strip().split(",")
            print(f"| {tool} | {float(seconds):.0f} | {jobs} |")

    print("\n### Per case and budget\n")
    print("Mean test accuracy in % and mean test cost per row over the splits, each tool's chosen trees; "
          "the budget is the mean over the splits; * the cell's winners among ours-grid, rpart and "
          "scikit-learn.\n")
    print("| case | budget % | budget | " + " | ".join(ours_ways + PEERS) + " |")
    print("|---|---|---|" + "---|" * len(ours_ways + PEERS))
    for case in names:
        for level in levels:
            grid_winners = won_by_case[ours_ways[0]][case, level]
            shown, budget = [], None
            for tool in ours_ways + PEERS:
                f = cell_figures(choices, tool, case, level)
                if f is None:
                    shown.append("–")
                    continue
                budget = f[2]
                star = "*" if tool in grid_winners else ""
                shown.append(f"{100 * f[0]:.1f}{star} ({f[1]:.1f})")
            print(f"| {case} | {100 * level:g} | {budget:.1f} | " + " | ".join(shown) + " |")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
