#!/usr/bin/env bash
# The bash completion of the program: what it offers after each part of a
# command line, and that it knows every flag and parameter key the program's
# own help names. Arguments: the program, the completion file.
set -euo pipefail
program=$(realpath "$1")
# shellcheck disable=SC1090
source "$2"
failures=0

# Completes the words given, the last one being typed; prints the offers sorted.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _ZelvanTreeBuild
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    local what=$1 got=$2 want=$3
    if [ "$got" != "$want" ]; then
        echo "completion of $what: got '$got', want '$want'" >&2
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch table.csv notes.txt TreeResult.json
mkdir out

expect "the mode" "$(offers ZelvanTreeBuild b)" "build "
expect "the import mode" "$(offers ZelvanTreeBuild i)" "import "
expect "a table" "$(offers ZelvanTreeBuild build t)" "table.csv "
expect "--par" "$(offers ZelvanTreeBuild build table.csv --par)" "--param --params "
expect "--param key" "$(offers ZelvanTreeBuild build table.csv --param edge)" "EdgePenalty= "
expect "--param MLR" "$(offers ZelvanTreeBuild build table.csv --param MLR_m)" "MLR_max_coll= MLR_min_coll= "
expect "--export" "$(offers ZelvanTreeBuild build table.csv --export pas,)" "pas,c pas,json pas,py "
expect "--export after two" "$(offers ZelvanTreeBuild build table.csv --export py,pas,)" "py,pas,c py,pas,json "
expect "--log-level" "$(offers ZelvanTreeBuild build table.csv --log-level '')" "0 1 2 3 4 5 "
expect "--output-dir" "$(offers ZelvanTreeBuild build table.csv --output-dir '')" "out "
expect "--vary" "$(offers ZelvanTreeBuild factory table.csv --vary Deep,Fa)" "Deep,FastDeep "
expect "--objective" "$(offers ZelvanTreeBuild factory table.csv --objective '')" "budget cost error total "
expect "--measure" "$(offers ZelvanTreeBuild build table.csv --measure '')" "accuracy balanced cost worst-twice "
expect "a build-only line" "$(offers ZelvanTreeBuild build table.csv --att)" ""
expect "a factory line" "$(offers ZelvanTreeBuild factory table.csv --att)" "--attempts "
expect "an import line" "$(offers ZelvanTreeBuild import table.csv out.csv --c)" "--class --costs "
expect "--sep" "$(offers ZelvanTreeBuild import table.csv out.csv --sep s)" "semicolon "
expect "a build line in import" "$(offers ZelvanTreeBuild import table.csv --par)" ""
expect "predict's tree" "$(offers ZelvanTreeBuild predict '')" "TreeResult.json "
expect "predict's table" "$(offers ZelvanTreeBuild predict TreeResult.json t)" "table.csv "
expect "predict's --sep" "$(offers ZelvanTreeBuild predict TreeResult.json table.csv --sep s)" "semicolon "

# Every flag and key the help names is offered, and nothing else.
for mode in build factory import predict; do
    help_flags=$("$program" "$mode" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
    expect "every flag of $mode" "$(offers ZelvanTreeBuild "$mode" table.csv --)" "$help_flags"
done
# The keys are the line after "Keys (any letter case):".
help_keys=$("$program" build --help | sed -n '/Keys (any letter case):/{n;p}' | tr -d ' ' | tr ',' '\n' |
    sed 's/$/=/' | sort | tr '\n' ' ')
expect "every parameter key" "$(offers ZelvanTreeBuild build table.csv --param '')" "$help_keys"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "completion: every check passed"
