#!/usr/bin/env python3
"""Checks the JSON the window-free modes print against the files they write.

  check_json.py build OUT.json TreeResult.pas REPORT.txt FILE...
      OUT.json holds one JSON object; its figures must agree with the result
      file, the test report and the files listed (the files written, in order).
  check_json.py factory FACTORY.out BUILD.json [LAMBDA] [--measure M] [--any-best]
      FACTORY.out holds one line per attempt and the best list last; BUILD.json
      is what "build --params" of that best list printed: the same tree. With
      LAMBDA the factory priced cost at that: each attempt's objective is its
      test error + LAMBDA x its mean test cost, and some more accurate attempt
      lost to the best on its cost; without it the objective is the error.
      With --any-best the best need not have beaten a more accurate attempt.
      Each test error is one minus the test figure by the measure M
      (worst-twice when not given; for cost the misclassification cost).
      An attempt judged by folds has cv_error and cv_cost in place of the
      test's: the build of the best list chose the tree of that figure.
  check_json.py choice OUT.json
      OUT.json holds one build's JSON with a budget: the tree written is the
      best of the front by its measure within the budget, the cheapest of
      equals, and the front ends with the tree of no split. With folds the
      figures and the costs are the cross-validated ones.

Exits 1 with the differences on standard error.
"""

import json
import re
import sys

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def g4(value):
    """The %.4g text the program writes."""
    return format(value, ".4g")


def one_object(path):
    text = open(path, encoding="utf-8").read()
    lines = text.splitlines()
    expect(len(lines) == 1, f"{path}: one line expected, got {len(lines)}")
    return json.loads(text)


def check_build(out_path, pas_path, report_path, files):
    out = one_object(out_path)
    pas = open(pas_path, encoding="utf-8", newline="").read()
    report = open(report_path, encoding="utf-8", newline="").read()
    expect(out["built"] is True, "built")
    expect(out.get("node_store_full") is False, "node_store_full")
    expect(out["warnings"] == [], f"load warnings {out['warnings']}")

    training, test, tree, table = out["training"], out["test"], out["tree"], out["table"]
    good = re.search(r"\{ Число правильных (\d+) из (\d+), число правильных (\S+) \}", pas)
    expect(good is not None, "training line in the result")
    expect(training["right"] == int(good[1]), f"training right {training['right']} vs {good[1]}")
    expect(training["rows"] == int(good[2]), f"training rows {training['rows']} vs {good[2]}")
    expect(table["training_rows"] == training["rows"], "table training rows")
    expect(g4(training["accuracy"]) == good[3], f"training accuracy {training['accuracy']} vs {good[3]}")
    cost = re.match(r"\{Правильных \S+ \(на независимой выборке\) \}\r\n\{Time ([^}]+)\}", pas)
    expect(cost is not None, "accuracy and cost lines first in the result")
    expect(abs(training["mean_cost"] - float(cost[1])) <= 1e-12 * max(1, float(cost[1])),
           f"training mean cost {training['mean_cost']} vs {cost[1]}")
    expect(pas.count("if (") == tree["splits"], f"splits {tree['splits']} vs {pas.count('if (')}")
    expect(pas.count("Result:=") == tree["leaves"], f"leaves {tree['leaves']} vs {pas.count('Result:=')}")
    expect(1 <= tree["depth"] <= tree["splits"], f"depth {tree['depth']}")

    params = out["parameters"]
    line = re.search(r"\{ AbsMinTreeRecords=(\d+); MinTreeRecords=\d+; MinError=(\S+); TreeTimePress=(\S+) "
                     r"EdgePenalty=(\S+) \}", pas)
    expect(line is not None, "parameter line")
    expect(params["AbsMinTreeRecords"] == int(line[1]), "AbsMinTreeRecords")
    for key, text in (("MinError", line[2]), ("TreeTimePress", line[3]), ("EdgePenalty", line[4])):
        expect(abs(params[key] - float(text)) <= 1e-12 * abs(float(text)), f"{key} {params[key]} vs {text}")
    expect(len(params) == 12, f"12 parameters, got {len(params)}")

    rows = re.search(r"Отчёт по независимой выборке: (\d+) строк", report)
    expect(test["rows"] == int(rows[1]), f"test rows {test['rows']} vs {rows[1]}")
    expect(table["test_rows"] == test["rows"], "table test rows")
    expect(table["rows"] == training["rows"] - 1 + test["rows"], "table rows")
    lines = report.split("\r\n")
    classes = len(test["confusion"])
    matrix = [[int(n) for n in lines[3 + c].split()[1:1 + classes]] for c in range(classes)]
    expect(matrix == test["confusion"], f"confusion {test['confusion']} vs {matrix}")
    right = sum(test["confusion"][c][c] for c in range(classes))
    expect(test["right"] == right and g4(test["accuracy"]) == g4(right / test["rows"]), "test accuracy")
    for c, rate in enumerate(test["class_hit_rates"]):
        expect(f"  {c}: {g4(rate)}\r\n" in report, f"hit rate of class {c}: {rate}")
    worst = min(range(classes), key=lambda c: test["class_hit_rates"][c])
    expect(test["worst_class"] == {"class": worst, "hit_rate": test["class_hit_rates"][worst]}, "worst class")
    twice = re.search(r"Худший класс учтён дважды: правильных (\S+) \(на независимой выборке\)", report)
    expect(g4(test["accuracy_worst_class_twice"]) == twice[1], "worst class counted twice")
    expect(pas.startswith("{Правильных " + twice[1] + " "), "the result's accuracy line")
    mean = re.search(r"Средняя стоимость вычисления на строку (\S+)", report)
    expect(g4(test["mean_cost"]) == mean[1], f"test mean cost {test['mean_cost']} vs {mean[1]}")

    importance = out["importance"]
    expect(len(importance) == table["columns"] - 1, f"importance of {len(importance)} columns")
    expect(abs(sum(c["importance"] for c in importance) - 1) <= 1e-12, "importance sums to 1")
    expect(max(c["path_share"] for c in importance) == 1, "the root's column read on every path")
    for c in importance:
        expect(0 <= c["importance"] <= 1 and 0 <= c["path_share"] <= 1, f"importance of {c['column']}")
        listed = re.search(r"\r\n  " + re.escape(c["column"]) + r": *(\S+) +(\S+)\r\n", report)
        if c["path_share"] > 0:
            expect(listed is not None and listed[1] == g4(c["importance"]) and listed[2] == g4(c["path_share"]),
                   f"importance of {c['column']} in the report")
        else:
            expect(listed is None and c["importance"] == 0, f"{c['column']}, never read, in the report")

    front = out["front"]
    trees = front["trees"]
    expect(front["rows"] == "test", "front measured on the test rows")
    written = trees[front["written"]]
    expect(written["splits"] == tree["splits"], f"written tree's splits {written['splits']}")
    for key in ("accuracy", "accuracy_worst_class_twice", "balanced_accuracy", "mean_cost"):
        expect(abs(written[key] - test[key]) <= 1e-12, f"written tree's {key} {written[key]} vs {test[key]}")
    expect([t["tree"] for t in trees] == list(range(len(trees))), "trees numbered in order")
    expect(trees[-1]["splits"] == 0 and trees[-1]["mean_cost"] == 0, "the sequence ends at the tree of no split")
    rates = [r for r in test["class_hit_rates"] if r is not None]
    expect(abs(test["balanced_accuracy"] - sum(rates) / len(rates)) <= 1e-12, "balanced accuracy")
    expect(all(a["splits"] > b["splits"] for a, b in zip(trees, trees[1:])), "each tree smaller")

    expect(out["build_seconds"] >= 0 and out["load_seconds"] >= 0, "seconds")
    expect(out["peak_memory_bytes"] > 1 << 20, "peak memory")
    expect(out["files"] == files, f"files {out['files']} vs {files}")


# The key of each measure's figure in a tree's or a test's figures.
MEASURE_KEYS = {"worst-twice": "accuracy_worst_class_twice", "accuracy": "accuracy",
                "balanced": "balanced_accuracy", "cost": "misclassification_cost"}


def figure(figures, measure):
    """The figure a measure judges by, higher being better."""
    value = figures[MEASURE_KEYS[measure]]
    return -value if measure == "cost" else value


def error(figures, measure):
    """What the factory minimises by the measure."""
    return -figure(figures, measure) if measure == "cost" else 1 - figure(figures, measure)


def check_choice(out_path):
    out = one_object(out_path)
    measure = out["measure"]
    trees = out["front"]["trees"]
    folds = "folds" in out["front"]
    if out["budget"] == 0 and measure == "cost" and not folds:
        # Without a budget, the least total cost; of equals the cheapest.
        best = min(trees, key=lambda t: (t["misclassification_cost"] + t["mean_cost"], -t["tree"]))
    else:
        budget = out["budget"] if out["budget"] > 0 else float("inf")
        within = [t for t in trees if t["cv_cost" if folds else "mean_cost"] <= budget]
        # Of equals the cheapest, but not the tree of no split.
        best = max(within, key=lambda t: (t["cv_measure"] if folds else figure(t, measure), t["splits"] > 0, t["tree"]))
    expect(out["front"]["written"] == best["tree"],
           f"written {out['front']['written']}, the best by {out['measure']} is {best['tree']}")
    expect(out["tree"]["splits"] == best["splits"], "the tree written is the chosen one")
    expect(trees[-1]["splits"] == 0 and trees[-1]["mean_cost"] == 0, "the front ends with the tree of no split")


def check_factory(factory_path, build_path, lam, measure, cost_wins):
    lines = [json.loads(line) for line in open(factory_path, encoding="utf-8").read().splitlines()]
    attempts, best = lines[:-1], lines[-1]["best"]
    expect([a["attempt"] for a in attempts] == list(range(1, len(attempts) + 1)), "attempt numbers")
    expect(lines[-1]["attempts"] == len(attempts), "attempt count")
    judged = "cv" if "cv_error" in attempts[0] else "test"
    for a in attempts:
        expected = a[judged + "_error"] + (lam or 0) * a[judged + "_cost"]
        expect(abs(a["objective"] - expected) <= 1e-12 * max(1, expected), f"attempt {a['attempt']}: objective")
        if judged == "test":
            expect(a["test_cost"] == a["test"]["mean_cost"], f"attempt {a['attempt']}: test cost")
            expect(abs(a["test_error"] - error(a["test"], measure)) <= 1e-12,
                   f"attempt {a['attempt']}: test error by {measure}")
    first_best = min(attempts, key=lambda a: a["objective"])
    for key in ("objective", judged + "_error", judged + "_cost"):
        expect(best[key] == first_best[key], f"best {key} is that of the lowest objective")
    expect(best["parameters"] == first_best["parameters"], "best list is that attempt's")
    build = one_object(build_path)
    expect(build["parameters"] == best["parameters"], "build ran with the best list")
    for key in ("tree", "training", "test"):
        expect(build[key] == first_best[key], f"{key}: {build[key]} vs {first_best[key]}")
    if judged == "cv":
        written = build["front"]["trees"][build["front"]["written"]]
        cv_error = -written["cv_measure"] if measure == "cost" else 1 - written["cv_measure"]
        expect(abs(cv_error - best["cv_error"]) <= 1e-12, "the best's cv error is its build's")
        expect(written["cv_cost"] == best["cv_cost"], "the best's cv cost is its build's")
    errors = {a[judged + "_error"] for a in attempts}
    expect(len(errors) > 1, "the attempts differ")
    if lam is not None and cost_wins:
        expect(min(errors) < best[judged + "_error"], "a more accurate attempt lost on its cost")


arguments = sys.argv[1:]
any_best = "--any-best" in arguments
if any_best:
    arguments.remove("--any-best")
given_measure = "worst-twice"
if "--measure" in arguments:
    at = arguments.index("--measure")
    given_measure = arguments[at + 1]
    del arguments[at:at + 2]
if arguments[0] == "build":
    check_build(arguments[1], arguments[2], arguments[3], arguments[4:])
elif arguments[0] == "choice":
    check_choice(arguments[1])
else:
    check_factory(arguments[1], arguments[2], float(arguments[3]) if len(arguments) > 3 else None, given_measure,
                  not any_best)
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
