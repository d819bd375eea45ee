#!/usr/bin/env bash
# The workflow (workflow/Snakefile) on 2 cores over some hundreds of copies of
# the examples and one broken alignment:
#   - every output equals the program's own batch run on a copy of the input;
#   - nothing is left in the folder the run starts from (Snakemake's
#     .snakemake/, its log too, is OUT's);
#   - the input folder is left as it was, byte for byte, and no side file
#     (.bak, tarnovek.out, scratch folder) is left anywhere;
#   - the broken alignment alone fails: its job goes on with the other files
#     of its batch, its log holds tarnovek's message, and the run ends with a
#     non-zero status after all the others, naming it and its log;
#   - a second run, finding the programs another way, does only what is
#     missing: the broken alignment, one deleted alignment and one deleted
#     tree, and writes nothing else;
#   - once the broken alignment is mended, a third run does it and ends well.
#
#   workflow_test.sh SOURCE TARNOVEK KESTROVANE [COPIES]
#
# Without snakemake the test is skipped (status 77), or fails under CI=true.
set -euo pipefail

src=$(realpath "$1") tarnovek=$(realpath "$2") kestrovane=$(realpath "$3") copies=${4:-20}

if ! command -v snakemake >/dev/null; then
    if [ "${CI:-}" = true ]; then
        echo "FAIL: snakemake is not installed (scripts/deps installs it)" >&2
        exit 1
    fi
    echo "snakemake is not installed (scripts/deps installs it): workflow test skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-workflow.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The copies differ from each other, so that an output put under another
# copy's name shows: a comment line in each alignment (after its two header
# lines) and in each species list (carried into the tree files).
in=$scratch/in
mkdir "$in"
for i in $(seq 1 "$copies"); do
    for f in "$src"/examples/seq/*.ali; do
        n=${f##*/}
        sed "2a #copy $i" "$f" > "$in/${n%.ali}_$i.ali"
    done
    for f in "$src"/examples/trees/*; do
        n=${f##*/}
        case $n in
            *.nbs) { echo "#copy $i"; cat "$f"; } > "$in/${n%%.*}_$i.nbs" ;;
            *) cp "$f" "$in/${n%%.*}_$i.${n#*.}" ;;
        esac
    done
done
printf '#18S\n#Eukaryota\n>Homo_sapiens\nAC-GT\n>Gallus_gallus\nAC-G(T\n' > "$in/broken.ali"
# the report of an earlier tarnovek run there, not a consensus listing
: > "$in/tarnovek.out"
snapshot() {
    (cd "$in" && find . -printf '%p %s %m %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
snapshot > "$scratch/before"
count=$(find "$in" -name '*.ali' -o -name '*.tre' -o -name '*.out' ! -name tarnovek.out | wc -l)

# The programs' own batch runs, all in one copy of the folder.
ref=$scratch/ref
cp -a "$in" "$ref"
(
    export NARV=$src/examples NARVEXE=$src/examples
    cd "$ref"
    if "$tarnovek" broken.ali 2> "$scratch/broken-message"; then
        echo "FAIL: tarnovek took the broken alignment" >&2
        exit 1
    fi
    rm broken.ali tarnovek.out
    ls *.ali | xargs -n1 -P2 "$tarnovek" 2>/dev/null
    if [ -e tarnovek.out ]; then
        echo "FAIL: tarnovek's batch runs made tarnovek.out" >&2
        exit 1
    fi
    ls *.tre *.out | xargs -n1 -P2 "$kestrovane" 2>/dev/null
    mkdir ../ref-alignments ../ref-trees ../ref-groups
    mv *.ali ../ref-alignments/
    mv *.arb ../ref-trees/
    mv *.grp ../ref-groups/
)

# First run: the programs and NARV, NARVEXE through the configuration.
out=$scratch/out
work=$scratch/work
mkdir "$work" "$scratch/tmp"
run() {
    (cd "$work" && snakemake --snakefile "$src/workflow/Snakefile" --cores 2 \
        --default-resources "tmpdir='$scratch/tmp'" "$@")
}
start=$(date +%s%N)
status=0
(unset NARV NARVEXE
 run --keep-going --config input="$in" output="$out" tarnovek="$tarnovek" kestrovane="$kestrovane" \
     narv="$src/examples" narvexe="$src/examples") > "$scratch/run1" 2>&1 || status=$?
end=$(date +%s%N)
ms=$(( (end - start) / 1000000 ))
printf 'first run: %d inputs in %d.%03d s\n' "$count" $((ms / 1000)) $((ms % 1000))

[ "$status" -ne 0 ] || fail "the run with a broken alignment ended with status 0"
grep -qxF "1 file failed:" "$scratch/run1" &&
    grep -qxF "  $in/broken.ali  (log: $out/logs/alignments/broken.log)" "$scratch/run1" ||
    fail "the broken alignment is not named alone with its log: $(grep -A3 'failed' "$scratch/run1" | head -8)"
grep -qx "Files run: $((count - 1)), failed: 1, done before: 0" "$scratch/run1" ||
    fail "not every other file was run: $(grep '^Files run' "$scratch/run1")"
# the jobs end well, whatever their files did: the check at the end fails
[ "$(grep '^Error in rule' "$scratch/run1")" = "Error in rule all:" ] || fail "a job failed: $(grep -A3 '^Error' "$scratch/run1")"
[ -f "$out/logs/alignments/broken.failed" ] || fail "no broken.failed beside its log"
message=$(cat "$scratch/broken-message")
[ -n "$message" ] && grep -qF -- "$message" "$out/logs/alignments/broken.log" ||
    fail "the log does not hold tarnovek's message '$message': $(cat "$out/logs/alignments/broken.log")"
[ ! -e "$out/alignments/broken.ali" ] || fail "the broken alignment has an output"

compare() {
    diff -r -x '.*' "$scratch/ref-alignments" "$out/alignments" >/dev/null || fail "alignments differ from tarnovek's: $(diff -rq -x '.*' "$scratch/ref-alignments" "$out/alignments" | head -5)"
    diff -r -x '.*' "$scratch/ref-trees" "$out/trees" >/dev/null || fail "tree files differ from kestrovane's: $(diff -rq -x '.*' "$scratch/ref-trees" "$out/trees" | head -5)"
    diff -r -x '.*' "$scratch/ref-groups" "$out/groups" >/dev/null || fail "group files differ from kestrovane's: $(diff -rq -x '.*' "$scratch/ref-groups" "$out/groups" | head -5)"
    snapshot | cmp -s - "$scratch/before" || fail "the input folder changed: $(snapshot | diff - "$scratch/before" | head -5)"
    [ -z "$(ls -A "$scratch/tmp")" ] || fail "scratch folders left: $(ls -A "$scratch/tmp" | head -3)"
    local side
    side=$(find "$out" "$work" -name '*.bak' -o -name tarnovek.out -o -name '*.part*' -o -name '*.tsv' | head -3)
    [ -z "$side" ] || fail "side files left: $side"
    # Snakemake's own folder is OUT's, its log too: nothing in the folder the run starts from
    [ -z "$(ls -A "$work")" ] || fail "the run left files where it started: $(ls -A "$work" | head -3)"
    [ -d "$out/.snakemake/log" ] || fail "no Snakemake log in $out/.snakemake/log"
}
compare
[ "$(ls "$out/trees" | wc -l)" -gt "$copies" ] || fail "too few tree files: $(ls "$out/trees" | wc -l)"

# Second run: the programs on the PATH, NARV and NARVEXE from the
# environment; one alignment and one of 46 trees deleted. Only those two
# files and the broken alignment are run again: nothing else under OUT is
# written (but the jobs' own logs).
rm "$out/alignments/ef1a_1.ali" "$out/trees/parsimony_1_5.arb"
bin=$scratch/bin
mkdir "$bin"
ln -s "$tarnovek" "$bin/tarnovek"
ln -s "$kestrovane" "$bin/kestrovane"
stamps() {
    (cd "$out" && find . \( -path ./logs/batches -o -path ./.snakemake \) -prune -o -type f -printf '%P %T@\n' | sort)
}
stamps > "$scratch/stamps1"
plan=$(PATH=$bin:$PATH NARV=$src/examples NARVEXE=$src/examples run -n --quiet --config input="$in" output="$out" 2>&1 | grep '^Files to do')
[ "$plan" = "Files to do: alignments 2 of $((copies * 3 + 1)) (1 jobs), trees 1 of $((copies * 2)) (1 jobs), groups 0 of $copies (0 jobs)" ] ||
    fail "the second run would do: $plan (expected 2 alignments and 1 tree)"
status=0
PATH=$bin:$PATH NARV=$src/examples NARVEXE=$src/examples run --keep-going --config input="$in" output="$out" > "$scratch/run2" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the second run with a broken alignment ended with status 0"
grep -qx "Files run: 2, failed: 1, done before: .*" "$scratch/run2" || fail "the second run: $(grep '^Files run' "$scratch/run2")"
compare
expected=$( (echo alignments/ef1a_1.ali; echo logs/alignments/ef1a_1.log; echo logs/alignments/broken.log
             echo logs/alignments/broken.failed; echo trees/.parsimony_1.done; echo logs/trees/parsimony_1.log
             sed 's|^|trees/|' "$out/trees/.parsimony_1.done") | sort)
written=$(stamps | comm -13 "$scratch/stamps1" - | cut -d' ' -f1 | sort)
[ "$written" = "$expected" ] || fail "the second run wrote: $(diff <(echo "$expected") <(echo "$written") | head -5)"

# Third run: the broken alignment mended, the run ends well, that file alone.
sed -i 's/(T$/T/' "$in/broken.ali"
status=0
run --config input="$in" output="$out" tarnovek="$tarnovek" kestrovane="$kestrovane" > "$scratch/run3" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the run after mending ended with status $status: $(tail -5 "$scratch/run3")"
grep -qx "Files run: 1, failed: 0, done before: .*" "$scratch/run3" || fail "the third run: $(grep '^Files run' "$scratch/run3")"
[ -f "$out/alignments/broken.ali" ] && [ ! -e "$out/logs/alignments/broken.failed" ] ||
    fail "the mended alignment has no output, or its broken.failed is left"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures; the first run's output:" >&2
    tail -30 "$scratch/run1" >&2
    exit 1
fi
echo "workflow test passed"
