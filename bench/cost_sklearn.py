"""scikit-learn's trees for the cost benchmark.

  cost_sklearn.py CASES_DIR POINTS.csv

Per split: the default DecisionTreeClassifier (every parameter at its
default, random_state 0 so that runs repeat), then one tree per ccp_alpha of
its cost_complexity_pruning_path on the training rows, every one. The peer never
sees the costs: a table's cases share its trees and differ only in what the
trees cost.
"""

import sys

import numpy as np
from sklearn.tree import DecisionTreeClassifier

from cost_common import case_info, cases, paid_once, read_table, split_files, splits, write_points

def leaf_costs(tree, costs):
    """Cost of each node's path from the root, the columns paid once."""
    t = tree.tree_
    paid = np.zeros(t.node_count)
    stack = [(0, ())]
    while stack:
        node, read = stack.pop()
        paid[node] = paid_once(read, costs)
        if t.children_left[node] >= 0:
            read = read + (int(t.feature[node]),)
            stack += [(t.children_left[node], read), (t.children_right[node], read)]
    return paid


def measure(tree, x, y, costs):
    leaves = tree.apply(x)
    return {"splits": int(tree.tree_.node_count - tree.get_n_leaves()),
            "accuracy": float(np.mean(tree.predict(x) == y)),
            "cost": float(np.mean(leaf_costs(tree, costs)[leaves]))}


def alphas(x, y):
    return np.unique(DecisionTreeClassifier(random_state=0).cost_complexity_pruning_path(x, y).ccp_alphas)


def main(cases_dir, out):
    points = []
    # The cases of one table share their splits and so the peer's trees.
    by_table = {}
    for case in cases(cases_dir):
        by_table.setdefault(case_info(cases_dir, case)["table"], []).append(case)
    for table, table_cases in sorted(by_table.items()):
        costs = {case: case_info(cases_dir, case)["costs"] for case in table_cases}
        for split in splits(cases_dir, table_cases[0]):
            train, test = split_files(cases_dir, table_cases[0], split)
            x, y = read_table(train)
            tx, ty = read_table(test)
            trees = [("default", DecisionTreeClassifier(random_state=0).fit(x, y))]
            trees += [(f"ccp_alpha={a:.6g}", DecisionTreeClassifier(random_state=0, ccp_alpha=a).fit(x, y))
                      for a in alphas(x, y)]
            for case in table_cases:
                for setting, tree in trees:
                    points.append(dict(tool="sklearn", case=case, split=split, setting=setting,
                                       **measure(tree, tx, ty, costs[case])))
        print(f"  scikit-learn: {table} done", flush=True)
    write_points(out, points)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
