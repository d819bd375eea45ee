#!/usr/bin/env bash
# Runs side by side: many rounds, each of two bursts of runs started at one
# moment (all waiting on one FIFO) that write beside each other:
#   - tarnovek on four alignments of one folder, two of them twice (the same
#     names rewritten by two runs: the second waits for the first);
#   - kestrovane insects.tre three times (one output, written by all three),
#     parsimony.tre twice (46 outputs each), and a.tre with a.b.tre, two
#     inputs of one output a.arb, all in that same folder;
#   - then four interactive tarnovek sessions through the memory driver,
#     which choose a frame at once and so rewrite korda.ref of one NARV.
# After each round: every run ended with status 0, every output is whole and
# the text a lone run writes (a.arb that of one of its inputs, a backup that
# of the alignment or of its rewrite), no input is gone, no temporary file is
# left anywhere, and a report tarnovek.out, if there is one, is empty (no run
# printed to it).
#
#   side_by_side.sh TARNOVEK KESTROVANE SOURCE_DIR
# ROUNDS=N sets the number of rounds (default 100); the rounds stop early when
# SECONDS_MAX (default 40) have gone by, after at least 10 of them, so that a
# slow build (the sanitizers) keeps to its time. Exit status 1 when any run or
# output failed; the counts of each failure are printed.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 TARNOVEK KESTROVANE SOURCE_DIR" >&2; exit 2; }
tarnovek=$(realpath "$1") kestrovane=$(realpath "$2") src=$(realpath "$3")
rounds=${ROUNDS:-100} seconds_max=${SECONDS_MAX:-40}

base=$(mktemp -d "${TMPDIR:-/tmp}/narvstress.XXXXXX")
trap 'exec 4>&- 2>/dev/null; rm -rf "$base"' EXIT
env=$base/env w=$base/w s=$base/s ref=$base/ref out=$base/out
mkdir -p "$env/narvexe" "$env/narv/data" "$env/seq" "$w" "$s" "$ref" "$out"
export NARV=$env NARVEXE=$env
unset GRX_DRIVER GRX_KEYS GRX_DUMP # set for the sessions alone
data=$env/narv/data

# ---- the inputs, and what a lone run makes of each ----
cp "$src/examples/seq/ef1a.ali" "$src/examples/seq/rrn18s.ali" "$src/examples/seq/small.ali" "$ref/"
# a fourth, larger alignment: 60 sequences of 3,000 columns, every 7th a gap
awk 'BEGIN {
    srand(26); print "#DNA"; print "#side by side"
    for (i = 0; i < 60; i++) {
        row = ""
        for (j = 0; j < 3000; j++) row = row (j % 7 == 3 ? "-" : substr("ACGT", int(rand() * 4) + 1, 1))
        print ">species_" i; print row
    }
}' >"$ref/wide.ali"
alis=(ef1a rrn18s small wide)
cp "$src/examples/trees/insects.tre" "$src/examples/trees/insects.nbs" "$src/examples/trees/parsimony.tre" \
    "$src/examples/trees/parsimony.nbs" "$ref/"
# a.tre and a.b.tre: both give a.arb (the name up to its first full stop),
# from the species list a.nbs; the second tree has other branch lengths
cp "$src/examples/trees/insects.tre" "$ref/a.tre"
sed 's/:0\.0/:0.1/g' "$src/examples/trees/insects.tre" >"$ref/a.b.tre"
cp "$src/examples/trees/insects.nbs" "$ref/a.nbs"
inputs=(ef1a.ali rrn18s.ali small.ali wide.ali insects.tre insects.nbs parsimony.tre parsimony.nbs a.tre a.b.tre a.nbs)

# the session's tree: one frame, an empty species-group file, korda.ref
printf 'side by side\n(A:1,B:1)R:0;\n' >"$env/narvexe/t.fra"
: >"$data/t.nom"
printf 't\nt.nom\n\n' >"$data/korda.ref"
printf '#DNA\n#session\n>A\nAC-T-\n>B\nAG-T-\n' >"$env/seq/a.ali"
session_keys='F3 Enter Enter Esc "y"' # the frame list, its frame chosen, the exit

lone() { # DIR COMMAND...: a run alone, which must succeed
    local dir=$1
    shift
    (cd "$dir" && "$@" >/dev/null 2>"$base/lone.err") || { echo "a lone run of ${*##*/} failed: $(cat "$base/lone.err")" >&2; exit 2; }
}
mkdir -p "$base/lone"
cp "${inputs[@]/#/$ref/}" "$base/lone/"
for a in "${alis[@]}"; do
    lone "$base/lone" "$tarnovek" $a
    cmp -s "$base/lone/$a.ali" "$ref/$a.ali" && { echo "tarnovek removed nothing from $a.ali" >&2; exit 2; }
done
lone "$base/lone" "$kestrovane" insects.tre
lone "$base/lone" "$kestrovane" parsimony.tre
lone "$base/lone" "$kestrovane" a.tre
cp "$base/lone/a.arb" "$ref/a.arb.a"
lone "$base/lone" "$kestrovane" a.b.tre
cp "$base/lone/a.arb" "$ref/a.arb.b"
cmp -s "$ref/a.arb.a" "$ref/a.arb.b" && { echo "a.tre and a.b.tre gave the same a.arb" >&2; exit 2; }
nparsimony=$(cd "$base/lone" && ls parsimony*.arb | wc -l)
[ "$nparsimony" -gt 2 ] || { echo "parsimony.tre gave $nparsimony outputs" >&2; exit 2; }
(cd "$s" && GRX_DRIVER=memory GRX_KEYS=$session_keys "$tarnovek" >/dev/null 2>"$base/lone.err") ||
    { echo "a lone session failed: $(cat "$base/lone.err")" >&2; exit 2; }
cp "$data/korda.ref" "$ref/korda.ref"
rm -f "$s/tarnovek.out"
# the texts every round must leave: the rewritten alignments, the tree files,
# the inputs as they were (sums checked by one md5sum)
(
    cd "$base/lone"
    md5sum ./*.ali insects.arb parsimony*.arb
    cd "$ref"
    md5sum insects.tre insects.nbs parsimony.tre parsimony.nbs a.tre a.b.tre a.nbs
) >"$base/expected.md5"
for a in "${alis[@]}"; do cp "$base/lone/$a.ali" "$ref/$a.new"; done

# ---- the rounds ----
cp "${inputs[@]/#/$ref/}" "$w/"
declare -A failed=() # what failed: how many times
fail() {
    failed["$1"]=$((${failed["$1"]:-0} + 1))
    [ -z "${2:-}" ] || [ "${failed["$1"]}" -gt 3 ] || echo "FAILED (round $round): $1: $2" >&2
}
go=$base/go
mkfifo "$go"
# start NAME DIR [VAR=VALUE...] COMMAND...: started in DIR, held until the
# burst goes (go_and_wait opens the FIFO for writing).
declare -A pid
start() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && exec 3<"$go" && exec 3<&- && exec env "$@" >"$out/$name.out" 2>"$out/$name.err") &
    pid[$name]=$!
}
# go_and_wait: the runs started go at once; each must end with status 0.
go_and_wait() {
    local name status
    exec 4>"$go"
    for name in "${!pid[@]}"; do
        status=0
        wait "${pid[$name]}" || status=$?
        runs=$((runs + 1))
        [ $status = 0 ] || fail "${name%-[0-9]} ended with status $status" "$(tr -s '\n' ' ' <"$out/$name.err")"
    done
    exec 4>&-
    pid=()
}
# whole FILE ORIGINAL NEW: prints old, new or other ("missing" when absent).
whole() {
    if [ ! -e "$1" ]; then echo missing
    elif cmp -s "$1" "$2"; then echo old
    elif cmp -s "$1" "$3"; then echo new
    else echo other; fi
}
runs=0
t0=$SECONDS
for ((round = 1; round <= rounds; round++)); do
    if [ $((SECONDS - t0)) -ge "$seconds_max" ] && [ $round -gt 10 ]; then
        echo "stopped after $((round - 1)) rounds: $seconds_max seconds"
        break
    fi
    for a in "${alis[@]}"; do cp "$ref/$a.ali" "$w/"; done
    pid=()
    for a in "${alis[@]}"; do start "tarnovek-$a" "$w" "$tarnovek" $a; done
    start tarnovek-ef1a-again "$w" "$tarnovek" ef1a
    start tarnovek-small-again "$w" "$tarnovek" small
    for k in 1 2 3; do start "insects-$k" "$w" "$kestrovane" insects.tre; done
    for k in 1 2; do start "parsimony-$k" "$w" "$kestrovane" parsimony.tre; done
    start a.tre "$w" "$kestrovane" a.tre
    start a.b.tre "$w" "$kestrovane" a.b.tre
    go_and_wait
    # the sessions by themselves: among the batch runs they would seldom
    # meet each other at the same moment
    for k in 1 2 3 4; do start "session-$k" "$s" GRX_DRIVER=memory GRX_KEYS="$session_keys" "$tarnovek"; done
    go_and_wait

    # the outputs of a lone run, the inputs as they were
    while read -r line; do
        fail "${line%%:*} not as a lone run leaves it" "$line"
    done < <(cd "$w" && md5sum --quiet -c "$base/expected.md5" 2>/dev/null || true)
    n=$(cd "$w" && ls parsimony*.arb 2>/dev/null | wc -l || true)
    [ "$n" = "$nparsimony" ] || fail "parsimony outputs" "$n of $nparsimony"
    for a in "${alis[@]}"; do
        case $(whole "$w/$a.bak" "$ref/$a.ali" "$ref/$a.new") in
        old) ;;
        new) [ $a = ef1a ] || [ $a = small ] || fail "$a.bak" "the backup of the rewrite, from one run" ;;
        *) fail "$a.bak not whole" "$(stat -c %s "$w/$a.bak" 2>/dev/null || echo missing)" ;;
        esac
    done
    case $(whole "$w/a.arb" "$ref/a.arb.a" "$ref/a.arb.b") in
    old | new) ;;
    *) fail "a.arb not whole" "$(stat -c %s "$w/a.arb" 2>/dev/null || echo missing) bytes" ;;
    esac
    cmp -s "$data/korda.ref" "$ref/korda.ref" ||
        fail "korda.ref not whole" "$(stat -c %s "$data/korda.ref" 2>/dev/null || echo missing) bytes"
    for dir in "$w" "$s"; do
        if [ -e "$dir/tarnovek.out" ] && { [ ! -f "$dir/tarnovek.out" ] || [ -s "$dir/tarnovek.out" ]; }; then
            fail "tarnovek.out not an empty report" "$(ls -l "$dir/tarnovek.out")"
        fi
    done
    # no temporary file left (nor any other hidden one); what a failed run
    # left is removed for the next round
    left=$(find "$w" "$s" "$data" -maxdepth 1 -name '.*' -type f)
    if [ -n "$left" ]; then
        fail "temporary files left" "$(echo "$left" | sed "s|$base/||" | tr '\n' ' ')"
        echo "$left" | while read -r f; do rm -f "$f"; done
    fi
    # an input lost is put back for the next round
    for f in "${inputs[@]}"; do [ -e "$w/$f" ] || cp "$ref/$f" "$w/"; done
    [ -e "$data/korda.ref" ] || cp "$ref/korda.ref" "$data/"
done
echo "$((round - 1)) rounds, $runs runs, $((SECONDS - t0)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "failures:"
    for what in "${!failed[@]}"; do printf '  %-50s %d\n' "$what" "${failed[$what]}"; done | sort
    exit 1
fi
echo "no failure"
