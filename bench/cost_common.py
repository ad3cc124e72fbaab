"""What the parts of the cost benchmark share: the case folders, the tables
and the cost of a tree on a row.

Cost of a tree on a row: the sum of the costs of the columns the row's path
reads, each column paid once per row however often the path reads it.
"""

import csv
import json
import os

import numpy as np

POINT_FIELDS = ["tool", "case", "split", "setting", "splits", "accuracy", "cost"]


def cases(cases_dir):
    return sorted(d for d in os.listdir(cases_dir) if os.path.isfile(os.path.join(cases_dir, d, "costs.json")))


def case_info(cases_dir, case):
    with open(os.path.join(cases_dir, case, "costs.json")) as f:
        return json.load(f)


def splits(cases_dir, case):
    folder = os.path.join(cases_dir, case)
    return sorted(int(d.split("-")[1]) for d in os.listdir(folder) if d.startswith("split-"))


def split_files(cases_dir, case, split):
    folder = os.path.join(cases_dir, case, f"split-{split}")
    return os.path.join(folder, "train.csv"), os.path.join(folder, "test.csv")


def read_table(path):
    """Inputs and classes of a table in the program's format (names, costs, rows). The inputs are
    the single-precision values the program reads, exactly."""
    table = np.loadtxt(path, delimiter=",", skiprows=2, ndmin=2)
    return table[:, :-1].astype(np.float32).astype(np.float64), table[:, -1].astype(np.int64)


def paid_once(columns, costs):
    """The cost of reading these columns on one row, each once."""
    return sum(costs[c] for c in set(columns))


def write_points(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=POINT_FIELDS)
        writer.writeheader()
        writer.writerows(rows)


def read_points(path):
    with open(path, newline="") as f:
        return [dict(r, split=int(r["split"]), splits=int(r["splits"]), accuracy=float(r["accuracy"]),
                     cost=float(r["cost"])) for r in csv.DictReader(f)]
