"""ZelvanTree Build's trees for the cost benchmark.

  cost_ours.py PROGRAM CASES_DIR POINTS.csv WORK_DIR

One build per case, split and setting, each with the split's test table
(--test-table) and --cost-once, so that the mean cost the program reports is
the benchmark's own: the columns of a row's path paid once each. The JSON's
"front" lists every tree of the grown tree's pruning sequence measured on the
test rows; all of them are points. Builds run two at a time, each under a
time limit. Before the builds, one grown tree exported as Python is walked
row by row to check that the program's reported cost and accuracy are the
benchmark's definition.
"""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from cost_common import case_info, cases, paid_once, read_table, split_files, splits, write_points

TIME_LIMIT = 300
JOBS = 2
# Parameters every build shares: Deep as given (FastDeep -1), and a grown tree
# as large as the stopping rules allow (sides of two rows and more, a side
# split while any of its rows is wrong), so that the pruning sequence holds the
# small cheap trees and the large accurate ones.
COMMON = ["FastDeep=-1", "AbsMinTreeRecords=1", "MinTreeRatio=1E-7", "MinError=1E-7", "EdgePenalty=0.1"]
# TreeTimePress divides a column's cost in the split score, where the class
# impurity is of the order of 1: the grid is in units of the case's dearest
# column, from cost ruling the choice (0.1) to cost hardly counting (1000).
PRESS_FACTORS = (0.1, 0.3, 1, 3, 10, 30, 100, 1000)
# Deep -1: single columns; Deep 2: also products and quotients of two columns.
DEEPS = (-1, 2)


def settings(costs):
    """Name and parameters of each setting of a case with these column costs."""
    named = []
    for deep in DEEPS:
        for factor in PRESS_FACTORS:
            press = max(1, round(factor * max(costs)))
            named.append((f"Deep={deep} TreeTimePress={press} ({factor:g} x dearest)",
                          [f"Deep={deep}", f"TreeTimePress={press}"]))
    return named


def run_program(args, time_limit=TIME_LIMIT):
    """Standard output of one run of the program; None when it failed or ran out of time."""
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=time_limit)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        sys.stderr.write(f"  {args[1]} failed ({done.returncode}): {' '.join(args)}\n{done.stderr}")
        return None
    return done.stdout


def param_args(params):
    return [a for p in params for a in ("--param", p)]


def run_json_build(program, train, out_dir, args):
    """The JSON object of one build of train with these further arguments; None when it failed."""
    printed = run_program([program, "build", train, "--no-settings", "--quiet", "--cost-once", "--json",
                           "--output-dir", out_dir, *args])
    return None if printed is None else json.loads(printed)


def run_build(program, train, test, params, out_dir, extra=()):
    """The JSON object of one build measured on the test table; None when it failed or ran out of time."""
    return run_json_build(program, train, out_dir, ["--test-table", test, *extra, *param_args(COMMON + params)])


def trees_of(result):
    """Splits, accuracy and mean cost of every tree of the build's pruning sequence."""
    return [(t["splits"], t["accuracy"], t["mean_cost"]) for t in result["front"]["trees"]]


class ReadColumns(list):
    """A row's values that note which columns the tree reads."""

    def __init__(self, values):
        super().__init__(values)
        self.read = []

    def __getitem__(self, i):
        self.read.append(i)
        return super().__getitem__(i)


def walk_exported_tree(module, row):
    """The class the exported tree answers for a row, and the columns it reads. The row's values
    are rounded to single precision, as the program holds them; TreeResult.py computes each
    split's value from them as the program does when it measures a tree."""
    x = ReadColumns(float(np.float32(v)) for v in row)
    if not hasattr(module, "_TREE"):
        # The tree of no split (or a root without a rule): one answer, nothing read.
        return module.classify(x), x.read
    node = module._TREE[0]
    while True:
        step = node[1] if node[0](x) else node[2]
        if type(step) is tuple:
            return step[0], x.read
        node = module._TREE[step]


def load_exported(path):
    """The module of a TreeResult.py."""
    exported = importlib.util.spec_from_file_location("TreeResult", path)
    module = importlib.util.module_from_spec(exported)
    exported.loader.exec_module(module)
    return module


def walk_rows(module, x, costs):
    """The exported tree's answer for each row, what each row pays (its columns once), and how many
    rows read a column twice or more."""
    answers, paid, again = [], [], 0
    for row in x:
        answer, read = walk_exported_tree(module, row)
        answers.append(answer)
        paid.append(paid_once(read, costs))
        again += len(set(read)) < len(read)
    return np.array(answers), np.array(paid, dtype=float), again


def check_cost(program, cases_dir, work, case, setting):
    """Walks the grown tree's Python export over the test rows; exits when its cost or accuracy is
    not what the program reported. setting: the index of one of the case's settings."""
    train, test = split_files(cases_dir, case, 0)
    costs = case_info(cases_dir, case)["costs"]
    out = os.path.join(work, "cost-check")
    setting, params = settings(costs)[setting]
    result = run_build(program, train, test, params, out, ["--export", "py"])
    module = load_exported(os.path.join(out, "TreeResult.py"))
    x, y = read_table(test)
    answers, paid, again = walk_rows(module, x, costs)
    walked_cost, walked_accuracy = float(np.mean(paid)), float(np.mean(answers == y))
    otherwise = sum(module.classify(list(row)) != answer for row, answer in zip(x, answers))
    reported = result["test"]
    print(f"  cost check, {case} split 0, {setting}: the walk of TreeResult.py gives "
          f"{walked_cost:.6f} per row and accuracy {walked_accuracy:.6f}; the program reports "
          f"{reported['mean_cost']:.6f} and {reported['accuracy']:.6f}; {again} of {len(x)} rows read a "
          f"column twice or more. classify() answers {otherwise} rows otherwise")
    if abs(walked_cost - reported["mean_cost"]) > 1e-9 or abs(walked_accuracy - reported["accuracy"]) > 1e-12:
        sys.exit("cost check failed")


def main(program, cases_dir, out, work):
    os.makedirs(work, exist_ok=True)
    # Deep 2 and TreeTimePress 3 x the dearest column: a tree with products and quotients that
    # reads some columns twice on a path; digits on the benchmark's own tables, DNA on the held-aside.
    check_case = next(c for c in ("digits-random", "dna-random") if c in cases(cases_dir))
    check_cost(program, cases_dir, work, check_case, len(PRESS_FACTORS) + 3)
    jobs = [(case, split, name, params) for case in cases(cases_dir) for split in splits(cases_dir, case)
            for name, params in settings(case_info(cases_dir, case)["costs"])]

    def one(job):
        case, split, name, params = job
        train, test = split_files(cases_dir, case, split)
        start = time.monotonic()
        with tempfile.TemporaryDirectory(dir=work) as folder:
            result = run_build(program, train, test, params, folder)
        return job, result, time.monotonic() - start

    points, failed, seconds = [], [], {}
    with ThreadPoolExecutor(JOBS) as pool:
        for (case, split, name, _), result, took in pool.map(one, jobs):
            seconds[case] = seconds.get(case, 0) + took
            if result is None:
                failed.append(f"{case} split {split} {name}")
                continue
            for n, accuracy, cost in trees_of(result):
                points.append(dict(tool="ours", case=case, split=split, setting=name, splits=n,
                                   accuracy=accuracy, cost=cost))
    for case, took in sorted(seconds.items()):
        print(f"  ours: {case} {took:.0f} s of builds")
    for what in failed:
        print(f"  ours: no tree (failed or over {TIME_LIMIT} s): {what}")
    write_points(out, points)


if __name__ == "__main__":
    main(*sys.argv[1:5])
