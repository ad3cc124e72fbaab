#!/usr/bin/env bash
# Runs the README's command-line examples as printed, in a folder laid out as
# a clean clone after "make build": build/ZelvanTreeBuild and examples/. The
# examples are the sh blocks after a "<!-- tested: NAME -->" line.
# Arguments: the program, the source folder.
set -euo pipefail
program=$(realpath "$1")
source=$(realpath "$2")
readme=$source/README.md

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

sweep=$(block sweep)
bash -euo pipefail -c "$sweep" >sweep.txt
runs=$(ls sweep/*.json | wc -l)
lines=$(wc -l <sweep.txt)
if [ "$runs" -ne 6 ] || [ "$lines" -ne 6 ]; then
    echo "readme-test: the sweep gave $runs runs and $lines lines:" >&2
    cat sweep.txt >&2
    exit 1
fi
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
echo "readme-test: the example, the sweep and predict ran as printed"
