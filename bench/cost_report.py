"""The cost benchmark's figures from the three tools' trees.

  cost_report.py CASES_DIR POINTS_DIR PLOTS_DIR

POINTS_DIR holds ours.csv, rpart.csv and sklearn.csv: one line per tree
(tool, case, split, setting, splits, test accuracy, mean cost per row on the
test rows). Prints Markdown tables and writes one PNG per case.

Definitions, every tool alike (trees of at least one split; a tree of none
reads nothing and answers one class):
- A tool's front on a split: for a budget c, the best accuracy among its
  trees of mean cost <= c. Its front of a case: that accuracy averaged over
  the five splits, defined where every split has a tree within c.
- Common accuracy of a case: the highest averaged accuracy all three tools
  reach (the smallest of the three fronts' maxima). A tool's cost at it: the
  least budget c at which its averaged front reaches it.
- At x % of the default tree: on each split the budget is x % of the mean
  cost of scikit-learn's default tree on that split; the tool's best
  accuracy within it, averaged over the splits. A tool offers a tree there
  when it has one within the budget on every split.
The trees are chosen on the test rows, so every front is optimistic, and the
more trees a tool has to choose from, the more so: the summary is repeated
with our trees from fewer settings.
"""

import math
import os
import re
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from cost_common import case_info, cases, read_points  # noqa: E402

TOOLS = ["ours", "rpart", "sklearn"]
LABELS = {"ours": "ZelvanTree Build", "rpart": "rpart (cp, cost^g)", "sklearn": "scikit-learn (ccp_alpha)"}
COLOURS = {"ours": "tab:green", "rpart": "tab:blue", "sklearn": "tab:orange"}
LEVELS = [0.10, 0.25, 0.50]
EPS = 1e-9


def ours_setting(setting):
    """Deep and the TreeTimePress factor of one of our settings' names."""
    found = re.match(r"Deep=(-?\d+) TreeTimePress=\d+ \(([\d.]+) x dearest\)", setting)
    return int(found[1]), float(found[2])


# Our trees from fewer settings: name and which (Deep, factor) it keeps.
FEWER = [
    ("Deep -1 only (8 builds)", lambda deep, factor: deep == -1),
    ("Deep 2 only (8 builds)", lambda deep, factor: deep == 2),
    ("TreeTimePress 0.3, 3, 30 x dearest, Deep -1 and 2 (6 builds)", lambda deep, factor: factor in (0.3, 3, 30)),
    ("TreeTimePress 1, 10, 100 x dearest, Deep -1 and 2 (6 builds)", lambda deep, factor: factor in (1, 10, 100)),
]


def best_within(trees, budget):
    """The best accuracy among (cost, accuracy) trees of cost <= budget; None without one."""
    within = [a for c, a in trees if c <= budget + EPS]
    return max(within) if within else None


def averaged_front(per_split):
    """(budget, mean accuracy) steps of a tool's averaged front, budgets ascending."""
    budgets = sorted({c for trees in per_split.values() for c, _ in trees})
    steps = []
    for budget in budgets:
        best = [best_within(trees, budget) for trees in per_split.values()]
        if None not in best:
            steps.append((budget, sum(best) / len(best)))
    return steps


def cost_to_reach(steps, accuracy):
    return next((c for c, a in steps if a >= accuracy - EPS), None)


def measure_case(points):
    """The figures of one case from its trees."""
    default = {p["split"]: p["cost"] for p in points if p["tool"] == "sklearn" and p["setting"] == "default"}
    per_tool = {}
    for tool in TOOLS:
        per_split = {s: [] for s in default}
        for p in points:
            if p["tool"] == tool and p["splits"] > 0:
                per_split[p["split"]].append((p["cost"], p["accuracy"]))
        per_tool[tool] = per_split
    fronts = {tool: averaged_front(per_tool[tool]) for tool in TOOLS}
    best = {tool: max(a for _, a in fronts[tool]) for tool in TOOLS}
    common = min(best.values())
    reach = {tool: cost_to_reach(fronts[tool], common) for tool in TOOLS}
    at_level = {}
    for level in LEVELS:
        for tool in TOOLS:
            best_each = [best_within(per_tool[tool][s], level * default[s]) for s in default]
            at_level[tool, level] = None if None in best_each else sum(best_each) / len(best_each)
    return dict(fronts=fronts, best=best, common=common, reach=reach, ratio=reach["ours"] / reach["rpart"],
                at_level=at_level, default=sum(default.values()) / len(default))


def summarise(measured):
    """The goals' figures over every case."""
    at10 = [{t: m["at_level"][t, 0.10] for t in TOOLS} for m in measured]
    offered = [a for a in at10 if a["rpart"] is not None or a["sklearn"] is not None]
    ours_offers = [a for a in offered if a["ours"] is not None]

    def most_accurate(a):
        return all(a["ours"] > a[t] + EPS for t in ("rpart", "sklearn") if a[t] is not None)

    return dict(cases=len(measured),
                cheaper_rpart=sum(m["reach"]["ours"] < m["reach"]["rpart"] - EPS for m in measured),
                cheaper_sklearn=sum(m["reach"]["ours"] < m["reach"]["sklearn"] - EPS for m in measured),
                median_ratio=statistics.median(m["ratio"] for m in measured),
                offered=len(offered), ours_offers=len(ours_offers),
                most_accurate=sum(most_accurate(a) for a in ours_offers))


def fmt(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def pct(value):
    return "–" if value is None else f"{100 * value:.1f}"


def main(cases_dir, points_dir, plots_dir):
    points = [p for tool in TOOLS for p in read_points(os.path.join(points_dir, f"{tool}.csv"))]
    os.makedirs(plots_dir, exist_ok=True)
    names = cases(cases_dir)
    measured = []
    for case in names:
        m = measure_case([p for p in points if p["case"] == case])
        measured.append(m)
        plot(plots_dir, case, case_info(cases_dir, case), m)

    print("### Cost at the common accuracy\n")
    print("Mean cost per row (test rows, each column paid once per row) of the cheapest budget at which "
          "each tool's front, averaged over the 5 splits, reaches the common accuracy; accuracies in %.\n")
    print("| case | common accuracy | ours | rpart | sklearn | ours / rpart | best ours | best rpart | "
          "best sklearn |")
    print("|---|---|---|---|---|---|---|---|---|")
    for case, m in zip(names, measured):
        reach, best = m["reach"], m["best"]
        print(f"| {case} | {pct(m['common'])} | {fmt(reach['ours'])} | {fmt(reach['rpart'])} | "
              f"{fmt(reach['sklearn'])} | {m['ratio']:.2f} | {pct(best['ours'])} | {pct(best['rpart'])} | "
              f"{pct(best['sklearn'])} |")
    print("\n### Best accuracy at 10, 25 and 50 % of the cost of scikit-learn's default tree\n")
    print("Accuracy in %, ours / rpart / sklearn; – where the tool has no tree within the budget on every "
          "split.\n")
    print("| case | default tree's cost | 10 % | 25 % | 50 % |")
    print("|---|---|---|---|---|")
    for case, m in zip(names, measured):
        print(f"| {case} | {m['default']:.1f} | " + " | ".join(
            " / ".join(pct(m["at_level"][tool, level]) for tool in TOOLS) for level in LEVELS) + " |")

    s = summarise(measured)
    print("\n### Summary\n")
    print(f"- ours cheaper than tuned rpart at the common accuracy: {s['cheaper_rpart']} of {s['cases']} cases "
          f"(goal: 16 of 18, here {math.ceil(16 * s['cases'] / 18)} of {s['cases']})")
    print(f"- ours cheaper than scikit-learn at the common accuracy: {s['cheaper_sklearn']} of {s['cases']} "
          f"cases (goal: all)")
    print(f"- median cost ratio ours / rpart: {s['median_ratio']:.2f} (goal: 0.7 or less)")
    print(f"- at 10 % of the default tree's cost: a peer offers a tree in {s['offered']} cases, ours in "
          f"{s['ours_offers']} of them; ours the most accurate of the three in {s['most_accurate']} of those")

    print("\n### Ours from fewer settings\n")
    print("The same figures with our trees from some of the 16 builds per split only (rpart's come from 5 "
          "fits per split).\n")
    print("| our settings | cheaper than rpart | cheaper than sklearn | median ours / rpart | "
          "at 10 %: ours offers / most accurate |")
    print("|---|---|---|---|---|")
    for name, keep in FEWER:
        fewer = [p for p in points if p["tool"] != "ours" or keep(*ours_setting(p["setting"]))]
        s = summarise([measure_case([p for p in fewer if p["case"] == case]) for case in names])
        print(f"| {name} | {s['cheaper_rpart']} of {s['cases']} | {s['cheaper_sklearn']} of {s['cases']} | "
              f"{s['median_ratio']:.2f} | {s['ours_offers']} of {s['offered']} / {s['most_accurate']} |")


def plot(plots_dir, case, info, m):
    fig, ax = plt.subplots(figsize=(5.6, 3.6), dpi=80)
    for tool in TOOLS:
        steps = m["fronts"][tool]
        ax.step([c for c, _ in steps], [100 * a for _, a in steps], where="post", color=COLOURS[tool],
                label=LABELS[tool])
    ax.axhline(100 * m["common"], color="grey", linestyle=":", linewidth=1, label="common accuracy")
    ax.axvline(m["default"], color="tab:orange", linestyle="--", linewidth=1, label="sklearn default tree")
    ax.set_xscale("log")
    ax.set_xlabel("mean cost per row (test rows, columns paid once)")
    ax.set_ylabel("accuracy, % (mean of 5 splits)")
    ax.set_title(f"{case}: {info['rows']} rows, {len(info['costs'])} inputs, {info['classes']} classes",
                 fontsize=10)
    ax.legend(fontsize=7, loc="lower right")
    ax.grid(True, which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(plots_dir, f"{case}.png"))
    plt.close(fig)


if __name__ == "__main__":
    main(*sys.argv[1:4])
