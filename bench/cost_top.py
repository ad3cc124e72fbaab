#!/usr/bin/python3
"""The top of the front: the most accurate tree on offer on the test rows,
ours with the stop rules as they are and grown large, and with EdgePenalty
1E-8, against scikit-learn's cost-complexity path, on tables bundled with
scikit-learn (breast cancer, wine, digits), random costs 1..10, five
stratified 70/30 splits each. Every tree of each front is measured on the
test rows, so this shows what is on offer, not what a choice would take.

  bench/cost_top.py PROGRAM WORK_FOLDER
"""
import json
import subprocess
import sys
from pathlib import Path

import numpy as np
from sklearn.datasets import load_breast_cancer, load_digits, load_wine
from sklearn.model_selection import StratifiedShuffleSplit
from sklearn.tree import DecisionTreeClassifier

program, work = sys.argv[1], Path(sys.argv[2])
work.mkdir(parents=True, exist_ok=True)
# Deep -1 and FastDeep -1: single columns, and a tree that does not depend on the machine's speed.
usual = ["AbsMinTreeRecords=18", "MinTreeRatio=0.001", "MinError=0.005", "TreeTimePress=400", "EdgePenalty=0.1",
         "Deep=-1", "FastDeep=-1"]
large = {"AbsMinTreeRecords": "1", "MinTreeRatio": "1E-7", "MinError": "1E-7"}
variants = {
    "as set": {},
    "grown large": large,
    "EdgePenalty 1E-8": {"EdgePenalty": "1E-8"},
    "large, EP 1E-8": dict(large, EdgePenalty="1E-8"),
}


def write(path, x, y, costs):
    names = [f"c{i}" for i in range(x.shape[1])] + ["class"]
    lines = [",".join(names), ",".join(str(c) for c in costs) + ",1"]
    lines += [",".join(repr(float(v)) for v in row) + f",{int(label)}" for row, label in zip(x, y)]
    path.write_text("\r\n".join(lines) + "\r\n")


def our_top(train, test, changes):
    params = [p.split("=")[0] + "=" + changes.get(p.split("=")[0], p.split("=")[1]) for p in usual]
    args = [program, "build", str(train), "--test-table", str(test), "--no-settings", "--json", "--quiet",
            "--output-dir", str(work / "out")]
    for p in params:
        args += ["--param", p]
    out = json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    trees = out["front"]["trees"]
    return max(t["accuracy"] for t in trees), trees[0]["splits"]


def peer_top(x_train, y_train, x_test, y_test):
    path = DecisionTreeClassifier(random_state=0).cost_complexity_pruning_path(x_train, y_train)
    best = 0
    for alpha in path.ccp_alphas:
        tree = DecisionTreeClassifier(random_state=0, ccp_alpha=alpha).fit(x_train, y_train)
        best = max(best, tree.score(x_test, y_test))
    return best


for name, load in (("breast cancer", load_breast_cancer), ("wine", load_wine), ("digits", load_digits)):
    x, y = load(return_X_y=True)
    costs = np.random.default_rng(0).integers(1, 11, x.shape[1])
    tops = {v: [] for v in variants}
    grown = {v: [] for v in variants}
    peer = []
    for split, (tr, te) in enumerate(StratifiedShuffleSplit(5, test_size=0.3, random_state=1).split(x, y)):
        train, test = work / f"train-{split}.csv", work / f"test-{split}.csv"
        write(train, x[tr], y[tr], costs)
        write(test, x[te], y[te], costs)
        for v, changes in variants.items():
            top, splits = our_top(train, test, changes)
            tops[v].append(top)
            grown[v].append(splits)
        peer.append(peer_top(x[tr], y[tr], x[te], y[te]))
    line = f"{name:14s} rows {x.shape[0]:5d}: scikit-learn {np.mean(peer):.4f}"
    for v in variants:
        line += f"; {v} {np.mean(tops[v]):.4f} ({np.mean(grown[v]):.0f} splits)"
    print(line, flush=True)
