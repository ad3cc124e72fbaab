"""The cases of the cost benchmark: public tables, their column costs and
five stratified 70/30 splits, written as the program's CSV tables.

  cost_tables.py RAW_DIR CASES_DIR [own|holdout]

RAW_DIR holds the tables bench/cost-tables.R wrote of the same set; the
scikit-learn tables of the benchmark's own set come with python3-sklearn. Every case gets CASES_DIR/CASE/costs.json
and CASES_DIR/CASE/split-K/{train,test}.csv: line 1 the names c1..cN and cls,
line 2 the costs, then the rows. The two cases of one table share its splits.
"""

import json
import os
import sys
import zlib

import numpy as np
from sklearn import datasets
from sklearn.model_selection import StratifiedShuffleSplit
from sklearn.tree import DecisionTreeClassifier

SPLITS = 5
TEST_SIZE = 0.3
SPLIT_SEED = 2026

# Turney's published test costs of the Pima Indians diabetes table, by column:
# the glucose tolerance test 18, the insulin test 23, every other column 1.
PIMA_COSTS = {"glucose": 18, "insulin": 23}

# Table name and the cost schemes of its cases, of each set.
OWN_CASES = [
    ("pima", ["published", "random"]),
    ("breast-cancer", ["random", "informative"]),
    ("digits", ["random", "informative"]),
    ("wine", ["random", "informative"]),
    ("sonar", ["random", "informative"]),
    ("ionosphere", ["random", "informative"]),
    ("vehicle", ["random", "informative"]),
    ("glass", ["random", "informative"]),
    ("satellite", ["random", "informative"]),
    ("letters", ["random", "informative"]),
    ("vowel", ["random", "informative"]),
    ("shuttle", ["random", "informative"]),
]
HOLDOUT_CASES = [(table, ["random", "informative"]) for table in (
    "breast-original", "dna", "votes", "crabs", "birthwt", "spam", "musk", "attrition", "churn", "hpc", "cells",
    "credit")]


def load_table(name, raw_dir):
    """Inputs (float32-exact values), classes 0..K-1 and the original column names."""
    loaders = {"breast-cancer": datasets.load_breast_cancer, "digits": datasets.load_digits,
               "wine": datasets.load_wine}
    if name in loaders:
        bunch = loaders[name]()
        x, y, names = bunch.data, bunch.target, [str(n) for n in bunch.feature_names]
    else:
        with open(os.path.join(raw_dir, name + ".csv")) as f:
            names = [n.strip('"') for n in f.readline().strip().split(",")][:-1]
        table = np.loadtxt(os.path.join(raw_dir, name + ".csv"), delimiter=",", skiprows=1)
        x, y = table[:, :-1], table[:, -1]
    # Every tool reads the same numbers: the program keeps single precision.
    x = x.astype(np.float32).astype(np.float64)
    classes, y = np.unique(y, return_inverse=True)
    return x, y.astype(np.int64), names


def informativeness(x, y):
    """Each column's impurity decrease (Gini, whole table) of its best single cut."""
    scores = []
    for j in range(x.shape[1]):
        stump = DecisionTreeClassifier(max_depth=1, random_state=0).fit(x[:, [j]], y)
        t = stump.tree_
        if t.node_count == 1:
            scores.append(0.0)
            continue
        n = t.weighted_n_node_samples
        scores.append(t.impurity[0] - (n[1] * t.impurity[1] + n[2] * t.impurity[2]) / n[0])
    return np.array(scores)


def costs_of(table, scheme, x, y, names):
    n = x.shape[1]
    if scheme == "published":
        return [PIMA_COSTS.get(name, 1) for name in names]
    if scheme == "random":
        rng = np.random.default_rng(zlib.crc32(table.encode()))
        return [int(c) for c in rng.integers(1, 101, size=n)]
    # informative: the most informative column costs 100, the least 1, linear in rank
    # (ties broken by column order).
    order = np.argsort(-informativeness(x, y), kind="stable")
    costs = [0] * n
    for rank, j in enumerate(order):
        costs[j] = 1 + int(round(99 * (n - 1 - rank) / max(n - 1, 1)))
    return costs


def write_table(path, x, y, costs):
    n = x.shape[1]
    with open(path, "w") as f:
        f.write(",".join([f"c{j + 1}" for j in range(n)] + ["cls"]) + "\n")
        f.write(",".join(str(c) for c in costs) + ",1\n")
        for row, cls in zip(x, y):
            f.write(",".join(f"{v:.9g}" for v in row) + f",{cls}\n")


def main(raw_dir, cases_dir, table_set="own"):
    for table, schemes in {"own": OWN_CASES, "holdout": HOLDOUT_CASES}[table_set]:
        x, y, names = load_table(table, raw_dir)
        splitter = StratifiedShuffleSplit(n_splits=SPLITS, test_size=TEST_SIZE, random_state=SPLIT_SEED)
        splits = list(splitter.split(x, y))
        for scheme in schemes:
            case = f"{table}-{scheme}"
            costs = costs_of(table, scheme, x, y, names)
            os.makedirs(os.path.join(cases_dir, case), exist_ok=True)
            with open(os.path.join(cases_dir, case, "costs.json"), "w") as f:
                json.dump({"table": table, "scheme": scheme, "names": names, "costs": costs,
                           "rows": int(x.shape[0]), "classes": int(y.max() + 1)}, f)
            for k, (train, test) in enumerate(splits):
                folder = os.path.join(cases_dir, case, f"split-{k}")
                os.makedirs(folder, exist_ok=True)
                write_table(os.path.join(folder, "train.csv"), x[train], y[train], costs)
                write_table(os.path.join(folder, "test.csv"), x[test], y[test], costs)
        print(f"  {table}: {x.shape[0]} rows, {x.shape[1]} inputs, {y.max() + 1} classes; "
              f"cases {', '.join(schemes)}")


if __name__ == "__main__":
    main(*sys.argv[1:4])
