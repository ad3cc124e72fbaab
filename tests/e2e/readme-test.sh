#!/usr/bin/env bash
# Runs the README's command-line examples as printed, in a folder laid out as
# a clean clone after "make build": build/ZelvanTreeBuild and examples/. The
# examples are the sh blocks after a "<!-- tested: NAME -->" line.
# Arguments: the program, the source folder and, when the benchmarks are
# built, the table generator that examples/make-synthetic runs.
set -euo pipefail
program=$(realpath "$1")
source=$(realpath "$2")
make_table=${3:-}
readme=$source/README.md

# Every fenced block is closed by a fence alone on its line: one with text
# after it closes nothing, and the rest of the page would render as code.
awk '/^```/ {
         if (inside && $0 !~ /^```[ \t]*$/) { print "readme-test: line " NR " closes no block: " $0; bad = 1 }
         inside = !inside
     }
     END { if (inside) { print "readme-test: a block is never closed"; bad = 1 } exit bad }' "$readme" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
cp "$program" "$work/build/ZelvanTreeBuild"
cp -r "$source/examples" "$work/examples"

# The first fenced block after the marker line.
block() {
    awk -v marker="<!-- tested: $1 -->" '
        $0 == marker { found = 1; next }
        found && !inside && /^```/ { inside = 1; next }
        inside && /^```/ { exit }
        inside { print }
    ' "$readme"
}

cd "$work"
example=$(block example)
[ -n "$example" ] || { echo "readme-test: no example block" >&2; exit 1; }
bash -euo pipefail -c "$example" >example.json
# The output shown in the README is the output the example gives, but for
# the times and the memory.
awk '$0 == "<!-- tested: example -->" { found = 1 } found && /^```json/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$readme" >shown.json
python3 - example.json shown.json <<'PY'
import json, sys
got, shown = (json.load(open(name)) for name in sys.argv[1:3])
for data in (got, shown):
    for key in ("load_seconds", "build_seconds", "peak_memory_bytes"):
        data.pop(key)
if got != shown:
    sys.exit("readme-test: the example prints\n" + json.dumps(got, indent=2, ensure_ascii=False))
PY
for file in TreeResult.pas TreeResult.report.txt TreeResult.py; do
    [ -s "iris-out/$file" ] || { echo "readme-test: iris-out/$file missing" >&2; exit 1; }
done

# The import example prints, standard error and output together, what the
# README shows after it (the files' CR LF aside).
imported=$(block import)
[ -n "$imported" ] || { echo "readme-test: no import block" >&2; exit 1; }
bash -euo pipefail -c "$imported" 2>&1 | tr -d '\r' >import.txt
awk '$0 == "<!-- tested: import -->" { found = 1 } found && /^```text/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$readme" >import-shown.txt
if ! diff import-shown.txt import.txt >&2; then
    echo "readme-test: the import example prints otherwise than shown" >&2
    exit 1
fi

sweep=$(block sweep)
bash -euo pipefail -c "$sweep" >sweep.txt
runs=$(ls sweep/*.json | wc -l)
lines=$(wc -l <sweep.txt)
if [ "$runs" -ne 6 ] || [ "$lines" -ne 6 ]; then
    echo "readme-test: the sweep gave $runs runs and $lines lines:" >&2
    cat sweep.txt >&2
    exit 1
fi
# The budget example: the log line it prints is the one shown after it.
if [ -n "$make_table" ]; then
    mkdir -p build/bench
    cp "$make_table" build/bench/zelvan_make_table
    bash -euo pipefail -c "$(block budget)" 2>budget.err
    got=$(sed -n 's/^[0-9.]* [0-9:]*: \(Бюджет .*\)$/\1/p' budget.err)
    # The second block after the marker: between its third and fourth fences.
    shown=$(awk '$0 == "<!-- tested: budget -->" { found = 1; next }
                 found && /^```/ { if (++fences == 4) exit; next } fences == 3 { print }' "$readme")
    if [ "$got" != "$shown" ]; then
        echo "readme-test: the budget example prints \"$got\", the README shows \"$shown\"" >&2
        exit 1
    fi
fi
# The cross-validation example: its log lines of the folds, of the grown
# tree's stopping rules and of the test figure are the block shown after it.
bash -euo pipefail -c "$(block cv)" 2>cv.err
got=$(sed -n 's/^[0-9.]* [0-9:]*: \(Кросс-проверка.*\|С кросс-проверкой .*\|Правильных .*\)$/\1/p' cv.err)
shown=$(awk '$0 == "<!-- tested: cv -->" { found = 1; next }
             found && /^```/ { if (++fences == 4) exit; next } fences == 3 { print }' "$readme")
if [ "$got" != "$shown" ]; then
    echo "readme-test: the cross-validation example prints" >&2
    echo "$got" >&2
    exit 1
fi
# The class-cost example: its log line and the answer of its cut leaf.
bash -euo pipefail -c "$(block class-costs)" 2>class-costs.err
got=$(sed -n 's/^[0-9.]* [0-9:]*: \(Полная стоимость: .*\)$/\1/p' class-costs.err)
shown=$(awk '$0 == "<!-- tested: class-costs -->" { found = 1; next }
             found && /^```/ { if (++fences == 4) exit; next } fences == 3 { print }' "$readme")
if [ "$got" != "$shown" ]; then
    echo "readme-test: the class-cost example prints \"$got\", the README shows \"$shown\"" >&2
    exit 1
fi
grep -q 'Result:=2{p:=0.492753623188406}' costs-out/TreeResult.pas ||
    { echo "readme-test: the class-cost example's tree answers otherwise" >&2; exit 1; }
predict=$(block predict)
bash -euo pipefail -c "$predict" 2>/dev/null | tr -d '\r' >predict.txt
# The lines shown are the text block after the commands.
awk '$0 == "<!-- tested: predict -->" { found = 1 } found && /^```text/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$readme" >shown.txt
if ! cmp -s predict.txt shown.txt; then
    echo "readme-test: the predict example prints" >&2
    cat predict.txt >&2
    exit 1
fi
# From a table to predictions: the three commands print what is shown after them.
bash -euo pipefail -c "$(block to-predictions)" 2>&1 | tr -d '\r' >to-predictions.txt
awk '$0 == "<!-- tested: to-predictions -->" { found = 1 } found && /^```text/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$readme" >to-predictions-shown.txt
if ! cmp -s to-predictions.txt to-predictions-shown.txt; then
    echo "readme-test: the path to predictions prints" >&2
    cat to-predictions.txt >&2
    exit 1
fi
echo "readme-test: the example, the import, the sweep, the budget, the cross-validation, the class costs, predict and the path to predictions ran as printed"
