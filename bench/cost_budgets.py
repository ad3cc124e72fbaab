"""The budgets of the cost benchmark's second protocol: what a user gets.

  cost_budgets.py CASES_DIR

Per case and split, the budgets are 10, 25, 50 and 100 % of the mean cost per
test row of scikit-learn's default tree on that split, the reference of the
first protocol's "at x %" figures. A budget is a number the user sets; it says
nothing about which tree does well, so deriving it from the test rows gives no
tool an advantage. Writes CASES_DIR/CASE/budgets.csv: split, level, budget.
"""

import csv
import os
import sys

from sklearn.tree import DecisionTreeClassifier

from cost_common import case_info, cases, read_table, split_files, splits
from cost_sklearn import measure

LEVELS = (0.10, 0.25, 0.50, 1.00)


def main(cases_dir):
    default_trees = {}
    for case in cases(cases_dir):
        info = case_info(cases_dir, case)
        rows = []
        for split in splits(cases_dir, case):
            train, test = split_files(cases_dir, case, split)
            key = (info["table"], split)
            if key not in default_trees:
                default_trees[key] = DecisionTreeClassifier(random_state=0).fit(*read_table(train))
            cost = measure(default_trees[key], *read_table(test), info["costs"])["cost"]
            rows += [dict(split=split, level=level, budget=repr(level * cost)) for level in LEVELS]
        with open(os.path.join(cases_dir, case, "budgets.csv"), "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=["split", "level", "budget"])
            writer.writeheader()
            writer.writerows(rows)


if __name__ == "__main__":
    main(sys.argv[1])
