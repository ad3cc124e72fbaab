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
"""

import os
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


def fmt(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def pct(value):
    return "–" if value is None else f"{100 * value:.1f}"


def main(cases_dir, points_dir, plots_dir):
    points = [p for tool in TOOLS for p in read_points(os.path.join(points_dir, f"{tool}.csv"))]
    os.makedirs(plots_dir, exist_ok=True)
    rows, level_rows, summary = [], [], []
    for case in cases(cases_dir):
        info = case_info(cases_dir, case)
        mine = [p for p in points if p["case"] == case]
        default = {p["split"]: p["cost"] for p in mine if p["tool"] == "sklearn" and p["setting"] == "default"}
        per_tool = {}
        for tool in TOOLS:
            per_split = {s: [] for s in default}
            for p in mine:
                if p["tool"] == tool and p["splits"] > 0:
                    per_split[p["split"]].append((p["cost"], p["accuracy"]))
            per_tool[tool] = per_split
        fronts = {tool: averaged_front(per_tool[tool]) for tool in TOOLS}
        best = {tool: max(a for _, a in fronts[tool]) for tool in TOOLS}
        common = min(best.values())
        reach = {tool: cost_to_reach(fronts[tool], common) for tool in TOOLS}
        ratio = reach["ours"] / reach["rpart"]
        rows.append(f"| {case} | {pct(common)} | {fmt(reach['ours'])} | {fmt(reach['rpart'])} | "
                    f"{fmt(reach['sklearn'])} | {ratio:.2f} | {pct(best['ours'])} | {pct(best['rpart'])} | "
                    f"{pct(best['sklearn'])} |")
        at_level = {}
        for level in LEVELS:
            for tool in TOOLS:
                best_each = [best_within(per_tool[tool][s], level * default[s]) for s in default]
                at_level[tool, level] = None if None in best_each else sum(best_each) / len(best_each)
        mean_default = sum(default.values()) / len(default)
        level_rows.append(f"| {case} | {mean_default:.1f} | " + " | ".join(
            " / ".join(pct(at_level[tool, level]) for tool in TOOLS) for level in LEVELS) + " |")
        summary.append(dict(case=case, reach=reach, ratio=ratio, at10={t: at_level[t, 0.10] for t in TOOLS}))
        plot(plots_dir, case, info, fronts, common, mean_default)

    print("### Cost at the common accuracy\n")
    print("Mean cost per row (test rows, each column paid once per row) of the cheapest budget at which "
          "each tool's front, averaged over the 5 splits, reaches the common accuracy; accuracies in %.\n")
    print("| case | common accuracy | ours | rpart | sklearn | ours / rpart | best ours | best rpart | "
          "best sklearn |")
    print("|---|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    print("\n### Best accuracy at 10, 25 and 50 % of the cost of scikit-learn's default tree\n")
    print("Accuracy in %, ours / rpart / sklearn; – where the tool has no tree within the budget on every "
          "split.\n")
    print("| case | default tree's cost | 10 % | 25 % | 50 % |")
    print("|---|---|---|---|---|")
    print("\n".join(level_rows))
    print_summary(summary)


def print_summary(summary):
    n = len(summary)
    cheaper_rpart = sum(s["reach"]["ours"] < s["reach"]["rpart"] - EPS for s in summary)
    cheaper_sklearn = sum(s["reach"]["ours"] < s["reach"]["sklearn"] - EPS for s in summary)
    median_ratio = statistics.median(s["ratio"] for s in summary)
    peers_offer = [s for s in summary if s["at10"]["rpart"] is not None or s["at10"]["sklearn"] is not None]
    ours_offers = [s for s in peers_offer if s["at10"]["ours"] is not None]

    def most_accurate(s, strict):
        peers = [s["at10"][t] for t in ("rpart", "sklearn") if s["at10"][t] is not None]
        return all(s["at10"]["ours"] > a + EPS if strict else s["at10"]["ours"] >= a - EPS for a in peers)

    strictly = sum(most_accurate(s, True) for s in ours_offers)
    at_least = sum(most_accurate(s, False) for s in ours_offers)
    print("\n### Summary\n")
    print(f"- ours cheaper than tuned rpart at the common accuracy: {cheaper_rpart} of {n} cases "
          f"(goal: 16 of 18)")
    print(f"- ours cheaper than scikit-learn at the common accuracy: {cheaper_sklearn} of {n} cases "
          f"(goal: all)")
    print(f"- median cost ratio ours / rpart: {median_ratio:.2f} (goal: 0.7 or less)")
    print(f"- at 10 % of the default tree's cost: a peer offers a tree in {len(peers_offer)} cases, ours in "
          f"{len(ours_offers)} of them; ours the most accurate of the three in {strictly} of those "
          f"(tied or better in {at_least})")


def plot(plots_dir, case, info, fronts, common, mean_default):
    fig, ax = plt.subplots(figsize=(5.6, 3.6), dpi=80)
    for tool in TOOLS:
        steps = fronts[tool]
        ax.step([c for c, _ in steps], [100 * a for _, a in steps], where="post", color=COLOURS[tool],
                label=LABELS[tool])
    ax.axhline(100 * common, color="grey", linestyle=":", linewidth=1, label="common accuracy")
    ax.axvline(mean_default, color="tab:orange", linestyle="--", linewidth=1, label="sklearn default tree")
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
