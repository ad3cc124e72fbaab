"""ZelvanTree Build's choices for the cost benchmark's second protocol, what a user gets: per case,
split and budget one tree, chosen from the training rows alone and scored once on the test rows.

  cost_choose_ours.py PROGRAM CASES_DIR CHOICES_DIR WORK_DIR

Each way of choosing is a tool of its own in CHOICES_DIR/ours.csv:
- ours-grid: every setting of the first protocol's grid builds on train.csv with --test-share 30
  and --budget B; of the trees written, the best on that share by the budget's own figure (the
  accuracy with the worst class counted twice) among those within B there, the cheapest when none is.
- ours-factory: factory --objective budget, 20 attempts on a 30 % share, varying TreeTimePress and
  EdgePenalty from the grid's middle setting; its best list built again with the same share and seed.
- ours-cv-grid and ours-cv-factory, only when `build --help` offers --folds: the same with
  --folds 10 --measure accuracy in place of the share, the grid choosing by the cross-validated
  figure and cost of the tree each build wrote (front.written in build --json).
The chosen tree's TreeResult.py is walked over the test rows: its accuracy and mean cost per row,
each column paid once. The time each way took goes to CHOICES_DIR/seconds.csv.
"""

import os
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from cost_common import budgets, case_info, cases, jobs, read_table, split_files, write_choices
from cost_ours import (COMMON, DEEPS, TIME_LIMIT, load_exported, param_args, run_json_build, run_program,
                       settings, walk_rows)

SHARE = ["--test-share", "30", "--seed", "1"]
FOLDS = ["--folds", "10", "--measure", "accuracy", "--seed", "1"]
ATTEMPTS = 20
FACTORY_VARIES = "TreeTimePress,EdgePenalty"
# The factory starts from Deep -1 and TreeTimePress 10 x the dearest column, the middle of the grid.
FACTORY_START = (DEEPS[0], 10)
EPS = 1e-9


def accepts_folds(program):
    printed = run_program([program, "build", "--help"])
    return printed is not None and "--folds" in printed


def judged(result, cv):
    """The figure and mean cost per row by which the tree a build wrote is judged."""
    if not cv:
        return result["test"]["accuracy_worst_class_twice"], result["test"]["mean_cost"]
    front = result["front"]
    written = next(t for t in front["trees"] if t["tree"] == front["written"])
    return written["cv_measure"], written["cv_cost"]


def best_of(candidates, budget):
    """The best (figure, cost, ...) candidate within the budget; the cheapest when none is."""
    within = [c for c in candidates if c[1] <= budget + EPS]
    if within:
        return max(within, key=lambda c: (c[0], -c[1]))
    return min(candidates, key=lambda c: c[1], default=None)


def scored(folder, test, costs):
    """Accuracy and mean cost per row of the TreeResult.py in folder on the test table."""
    x, y = read_table(test)
    answers, paid, _ = walk_rows(load_exported(os.path.join(folder, "TreeResult.py")), x, costs)
    return float(np.mean(answers == y)), float(np.mean(paid))


def grid_choice(program, train, costs, budget, folder, cv):
    """(setting, splits, folder) of the grid's choice within the budget; None when every build failed."""
    candidates = []
    for k, (name, params) in enumerate(settings(costs)):
        out = os.path.join(folder, str(k))
        result = run_json_build(program, train, out, [*(FOLDS if cv else SHARE), "--budget", f"{budget:.17g}",
                                                      "--export", "py", *param_args(COMMON + params)])
        if result is not None:
            candidates.append((*judged(result, cv), name, result["tree"]["splits"], out))
    chosen = best_of(candidates, budget)
    return None if chosen is None else chosen[2:]


def factory_choice(program, train, costs, budget, folder, cv):
    """(setting, splits, folder) of the factory's best list built again; None when a run failed."""
    deep, factor = FACTORY_START
    start = [f"Deep={deep}", f"TreeTimePress={max(1, round(factor * max(costs)))}"]
    best = os.path.join(folder, "best.txt")
    how = FOLDS if cv else SHARE
    printed = run_program([program, "factory", train, "--no-settings", "--quiet", "--cost-once", *how,
                           "--attempts", str(ATTEMPTS), "--objective", "budget", "--budget", f"{budget:.17g}",
                           "--vary", FACTORY_VARIES, "--params-out", best, "--output-dir",
                           os.path.join(folder, "attempts"), *param_args(COMMON + start)],
                          TIME_LIMIT * ATTEMPTS)
    if printed is None:
        return None
    out = os.path.join(folder, "best")
    result = run_json_build(program, train, out, ["--params", best, *how, "--budget", f"{budget:.17g}",
                                                  "--export", "py"])
    if result is None:
        return None
    with open(best) as f:
        varied = [line.strip() for line in f if line.split("=")[0] in FACTORY_VARIES.split(",")]
    return " ".join(varied), result["tree"]["splits"], out


def choose(program, cases_dir, work, tool, way, cv):
    """Every choice of one way, on the jobs the machine gives; the rows and the seconds taken."""
    tasks = []
    for case in cases(cases_dir):
        tasks += [(case, split, level, budget) for split, level, budget in budgets(cases_dir, case)]

    def one(task):
        case, split, level, budget = task
        train, test = split_files(cases_dir, case, split)
        costs = case_info(cases_dir, case)["costs"]
        with tempfile.TemporaryDirectory(dir=work) as folder:
            chosen = way(program, train, costs, budget, folder, cv)
            if chosen is None:
                return task, None
            setting, n, out = chosen
            accuracy, cost = scored(out, test, costs)
        return task, dict(tool=tool, case=case, split=split, level=level, budget=budget, setting=setting,
                          splits=n, accuracy=accuracy, cost=cost)

    rows, start = [], time.monotonic()
    with ThreadPoolExecutor(jobs()) as pool:
        for (case, split, level, _), row in pool.map(one, tasks):
            if row is None:
                print(f"  {tool}: no choice (a run failed or took too long): {case} split {split} at {level:g}")
            else:
                rows.append(row)
    took = time.monotonic() - start
    print(f"  {tool}: {len(rows)} choices in {took:.0f} s on {jobs()} jobs", flush=True)
    return rows, took


def main(program, cases_dir, choices_dir, work):
    os.makedirs(work, exist_ok=True)
    ways = [("ours-grid", grid_choice, False), ("ours-factory", factory_choice, False)]
    if accepts_folds(program):
        ways += [("ours-cv-grid", grid_choice, True), ("ours-cv-factory", factory_choice, True)]
    else:
        print("  ours: the program has no --folds; the cross-validated ways are left out")
    rows, seconds = [], []
    for tool, way, cv in ways:
        chosen, took = choose(program, cases_dir, work, tool, way, cv)
        rows += chosen
        seconds.append(f"{tool},{took:.1f},{jobs()}\n")
    write_choices(os.path.join(choices_dir, "ours.csv"), rows)
    with open(os.path.join(choices_dir, "seconds.csv"), "a") as f:
        f.writelines(seconds)


if __name__ == "__main__":
    main(*sys.argv[1:5])
