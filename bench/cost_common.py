"""What the parts of the cost benchmark share: the case folders, the tables,
the cost of a tree on a row, and the files of trees and of choices.

Cost of a tree on a row: the sum of the costs of the columns the row's path
reads, each column paid once per row however often the path reads it.
"""

import csv
import json
import os

import numpy as np

POINT_FIELDS = ["tool", "case", "split", "setting", "splits", "accuracy", "cost"]
# One tree a tool chose from the training rows for a budget, scored on the test rows.
CHOICE_FIELDS = ["tool", "case", "split", "level", "budget", "setting", "splits", "accuracy", "cost"]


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


def budgets(cases_dir, case):
    """(split, level, budget) of every budget of a case (bench/cost_budgets.py)."""
    with open(os.path.join(cases_dir, case, "budgets.csv"), newline="") as f:
        return [(int(r["split"]), float(r["level"]), float(r["budget"])) for r in csv.DictReader(f)]


def paid_once(columns, costs):
    """The cost of reading these columns on one row, each once."""
    return sum(costs[c] for c in set(columns))


def write_rows(path, rows, fields):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields)
        writer.writeheader()
        writer.writerows(rows)


def write_points(path, rows):
    write_rows(path, rows, POINT_FIELDS)


def write_choices(path, rows):
    write_rows(path, rows, CHOICE_FIELDS)


def read_points(path):
    with open(path, newline="") as f:
        return [dict(r, split=int(r["split"]), splits=int(r["splits"]), accuracy=float(r["accuracy"]),
                     cost=float(r["cost"])) for r in csv.DictReader(f)]


def read_choices(path):
    with open(path, newline="") as f:
        return [dict(r, split=int(r["split"]), level=float(r["level"]), budget=float(r["budget"]),
                     splits=int(r["splits"]), accuracy=float(r["accuracy"]), cost=float(r["cost"]))
                for r in csv.DictReader(f)]


def jobs():
    """Parallel jobs of the choosing protocol: the CPUs this process may use, at most COST_JOBS (4)."""
    return max(1, min(len(os.sched_getaffinity(0)), int(os.environ.get("COST_JOBS", "4"))))
