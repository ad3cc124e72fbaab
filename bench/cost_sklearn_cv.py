"""scikit-learn's choices for the cost benchmark's second protocol, what a user gets.

  cost_sklearn_cv.py CASES_DIR CHOICES.csv SECONDS.csv

Per split, the pruning path of the default tree on the training rows (every ccp_alpha, as in
cost_sklearn.py) and 5-fold stratified cross-validation over it: each fold's tree, grown on the
other folds, pruned at every alpha of the path and measured on its fold (plain accuracy). For a
budget B (budgets.csv): of the trees grown on all training rows with an alpha of the path whose
mean cost on the training rows is at most B, the one of best mean accuracy over the folds, of
equal ones the cheapest. The largest alpha leaves the root alone, of cost 0, so there is always
one. The chosen tree is scored once on the test rows. The peer never sees the costs but through
the budget.

A tree grown with ccp_alpha a is the tree grown without one and then pruned at a, which is what
scikit-learn's fit does; so each tree is grown once and pruned at every alpha (its _prune_tree),
checked once against fitting with each alpha. Splits run in up to COST_JOBS (4) processes.
"""

import copy
import sys
import time
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from sklearn.model_selection import StratifiedKFold
from sklearn.tree import DecisionTreeClassifier

from cost_common import budgets, case_info, cases, jobs, read_table, split_files, write_choices
from cost_sklearn import alphas, leaf_costs, measure

FOLDS = 5
EPS = 1e-9


def pruned(grown, alpha):
    """The grown tree pruned at alpha, as DecisionTreeClassifier(ccp_alpha=alpha).fit grows it."""
    tree = copy.copy(grown)
    tree.ccp_alpha = alpha
    tree._prune_tree()
    return tree


def check_pruning(x, y):
    """Exits unless pruning the grown tree gives, at every alpha, the tree fitting with it gives."""
    grown = DecisionTreeClassifier(random_state=0).fit(x, y)
    for alpha in alphas(x, y):
        fitted = DecisionTreeClassifier(random_state=0, ccp_alpha=alpha).fit(x, y)
        mine = pruned(grown, alpha).tree_
        if mine.node_count != fitted.tree_.node_count or not np.array_equal(mine.threshold, fitted.tree_.threshold):
            sys.exit(f"pruning check failed at ccp_alpha {alpha}")
    print("  scikit-learn: pruning the grown tree gives the fitted tree at every alpha of the check")


def cv_accuracy(x, y, path, split):
    """Mean accuracy over the folds of the trees pruned at each alpha of the path."""
    folds = StratifiedKFold(FOLDS, shuffle=True, random_state=split)
    right = np.zeros(len(path))
    for grow, held in folds.split(x, y):
        grown = DecisionTreeClassifier(random_state=0).fit(x[grow], y[grow])
        right += [pruned(grown, a).score(x[held], y[held]) for a in path]
    return right / FOLDS


def choose_split(task):
    """The choices of one split for every case of its table and every budget."""
    cases_dir, table_cases, split = task
    train, test = split_files(cases_dir, table_cases[0], split)
    x, y = read_table(train)
    tx, ty = read_table(test)
    path = alphas(x, y)
    accuracy = cv_accuracy(x, y, path, split)
    grown = DecisionTreeClassifier(random_state=0).fit(x, y)
    trees = [pruned(grown, a) for a in path]
    rows = []
    for case in table_cases:
        costs = case_info(cases_dir, case)["costs"]
        train_cost = [float(np.mean(leaf_costs(t, costs)[t.apply(x)])) for t in trees]
        for s, level, budget in budgets(cases_dir, case):
            if s != split:
                continue
            within = [k for k, c in enumerate(train_cost) if c <= budget + EPS]
            k = max(within, key=lambda k: (accuracy[k], -train_cost[k]))
            rows.append(dict(tool="sklearn", case=case, split=split, level=level, budget=budget,
                             setting=f"ccp_alpha={path[k]:.6g}", **measure(trees[k], tx, ty, costs)))
    return rows


def main(cases_dir, out, seconds):
    by_table = {}
    for case in cases(cases_dir):
        by_table.setdefault(case_info(cases_dir, case)["table"], []).append(case)
    tasks = [(cases_dir, table_cases, split) for _, table_cases in sorted(by_table.items())
             for split in sorted({s for s, _, _ in budgets(cases_dir, table_cases[0])})]
    start = time.monotonic()
    check_pruning(*read_table(split_files(cases_dir, tasks[0][1][0], tasks[0][2])[0]))
    with ProcessPoolExecutor(jobs()) as pool:
        rows = [row for chosen in pool.map(choose_split, tasks) for row in chosen]
    took = time.monotonic() - start
    write_choices(out, rows)
    with open(seconds, "a") as f:
        f.write(f"sklearn,{took:.1f},{jobs()}\n")
    print(f"  scikit-learn: {len(rows)} choices in {took:.0f} s on {jobs()} jobs")


if __name__ == "__main__":
    main(*sys.argv[1:4])
