#!/usr/bin/env bash
# The workflow (workflow/Snakefile) on 2 cores over some hundreds of copies of
# the examples and one broken alignment:
#   - every output equals the program's own batch run on a copy of the input,
#     each indel table that of tarnovek --indels on the input with the frame
#     and the species groups that korda.ref of the examples names;
#   - the indel summary has a row for each group of the frame, the counts and
#     places that a plain count of the tables gives, and the five characters
#     of ef1a.ali that a group alone carries under their groups, for every
#     copy;
#   - nothing is left in the folder the run starts from (Snakemake's
#     .snakemake/, its log too, is OUT's);
#   - the input folder is left as it was, byte for byte, and no side file
#     (.bak, tarnovek.out, scratch folder) is left anywhere;
#   - the broken alignment alone fails, in the rewrite and in the indel step:
#     its jobs go on with the other files of their batches, its logs hold
#     tarnovek's message, it has no indel table, the summary is made from
#     the others, and the run ends with a non-zero status after all the
#     others, naming it and its logs;
#   - a second run, finding the programs another way, does only what is
#     missing: the broken alignment, one deleted alignment, one deleted tree
#     and one deleted indel table (and so the summary), and writes nothing
#     else;
#   - once the broken alignment is mended, a third run does it and ends well;
#   - another frame given (frame=metazoa) makes every indel table again, with
#     its groups, and a summary of its groups.
#
#   workflow_test.sh SOURCE TARNOVEK KESTROVANE [COPIES]
#
# Without snakemake the test is skipped (status 77), or fails under CI=true.
set -euo pipefail

src=$(realpath "$1") tarnovek=$(realpath "$2") kestrovane=$(realpath "$3") copies=${4:-20}

. "$src/tests/workflow/common.sh"
need_snakemake "workflow test"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-workflow.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

in=$scratch/in
make_copies "$in" "$copies"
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
# The indel tables: tarnovek --indels on the inputs as they are, with the
# frame and the species groups that korda.ref of the examples names.
frame=$src/examples/narvexe/eukarya.fra nom=$src/examples/narv/data/eukarya.nom
[ "$(head -n 2 "$src/examples/narv/data/korda.ref")" = "$(printf 'eukarya\neukarya.nom')" ] ||
    fail "korda.ref of the examples no longer names eukarya and eukarya.nom"
mkdir "$scratch/ref-indels"
(cd "$in" && for f in *.ali; do
     [ "$f" = broken.ali ] && continue
     "$tarnovek" --indels --frame "$frame" --groups "$nom" -- "$f" > "$scratch/ref-indels/${f%.ali}.tsv" 2>/dev/null
 done)
alignments=$(ls "$in"/*.ali | wc -l)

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
named=$(grep -A2 -xF "1 file failed:" "$scratch/run1" | tail -n 2)
[ "$named" = "$(printf '  %s  (log: %s)\n' "$in/broken.ali" "$out/logs/alignments/broken.log" \
                    "$in/broken.ali" "$out/logs/indels/broken.log")" ] ||
    fail "the broken alignment is not named alone with its logs: $(grep -A3 'failed' "$scratch/run1" | head -8)"
grep -qx "Files run: $((count - 1 + alignments - 1)), failed: 2, done before: 0" "$scratch/run1" ||
    fail "not every other file was run: $(grep '^Files run' "$scratch/run1")"
# the jobs end well, whatever their files did: the check at the end fails
[ "$(grep '^Error in rule' "$scratch/run1")" = "Error in rule all:" ] || fail "a job failed: $(grep -A3 '^Error' "$scratch/run1")"
message=$(cat "$scratch/broken-message")
for step in alignments indels; do
    [ -f "$out/logs/$step/broken.failed" ] || fail "no $step/broken.failed beside its log"
    [ -n "$message" ] && grep -qF -- "$message" "$out/logs/$step/broken.log" ||
        fail "the $step log does not hold tarnovek's message '$message': $(cat "$out/logs/$step/broken.log")"
done
[ ! -e "$out/alignments/broken.ali" ] || fail "the broken alignment has an output"
[ ! -e "$out/indels/broken.tsv" ] || fail "the broken alignment has an indel table"

# The summary, counted again from the tables: for each group, the
# characters with two sequences or more on each side whose gap (then whose
# residues) that group alone carries, in the order of the tables (sorted
# names) and of their rows.
summary_of() { # FRAME TABLE...: the summary's rows for the groups that have a character
    local frame=$1
    shift
    for t in "$@"; do
        name=${t##*/}
        awk -F '\t' -v name="${name%.tsv}" 'NR > 1 && $5 >= 2 && $6 >= 2 {
            if ($8 != "" && $9 == 0) print "gap\t" $8 "\t" name ":" $2 "-" $3
            if ($10 != "" && $11 == 0) print "res\t" $10 "\t" name ":" $2 "-" $3 }' "$t"
    done | awk -F '\t' '{ k = $2; if (!(k in g)) order[++n] = k; g[k] = g[k]
        if ($1 == "gap") { ng[k]++; wg[k] = wg[k] (wg[k] == "" ? "" : ",") $3 } else { nr[k]++; wr[k] = wr[k] (wr[k] == "" ? "" : ",") $3 } }
        END { for (i = 1; i <= n; i++) { k = order[i]; w = wg[k] (wg[k] != "" && wr[k] != "" ? "," : "") wr[k]
              print k "\t" ng[k] + 0 "\t" nr[k] + 0 "\t" w } }' | sort
}
check_summary() { # FRAME: the summary of the tables of OUT/indels against that frame
    local s=$out/indels/summary.tsv tables
    tables=$(ls "$out"/indels/*.tsv | grep -v '/summary.tsv$' | LC_ALL=C sort)
    [ "$(head -n 1 "$s")" = "$(printf 'group\tshared_gaps\tshared_residues\twhere')" ] || fail "summary header: $(head -n 1 "$s")"
    # one row for each node of the frame (each has one ":" on the tree line)
    [ "$(tail -n +2 "$s" | wc -l)" = "$(sed -n 2p "$1" | tr -cd ':' | wc -c)" ] ||
        fail "the summary has $(tail -n +2 "$s" | wc -l) rows for the nodes of $1"
    # shellcheck disable=SC2086
    diff <(summary_of "$1" $tables) <(tail -n +2 "$s" | awk -F '\t' '$2 + $3 > 0' | sort) > "$scratch/summary-diff" ||
        fail "the summary differs from a count of the tables: $(head -5 "$scratch/summary-diff")"
}
check_summary "$frame"
# ef1a.ali's characters that a group alone carries, in every copy
for i in $(seq 1 "$copies"); do
    for want in Fungi:ef1a_$i:22-23 Fungi:ef1a_$i:103-109 Insecta:ef1a_$i:62-63 Viridiplantae:ef1a_$i:143-145 \
                Mammalia:ef1a_$i:177-178; do
        awk -F '\t' -v g="${want%%:*}" -v w="${want#*:}" '$1 == g && ("," $4 ",") ~ ("," w ",") { found = 1 }
            END { exit !found }' "$out/indels/summary.tsv" || fail "the summary has no ${want#*:} for ${want%%:*}"
    done
done
[ "$(awk -F '\t' '$1 == "Fungi" { print $2 }' "$out/indels/summary.tsv")" = $((3 * copies)) ] ||
    fail "Fungi: $(grep '^Fungi' "$out/indels/summary.tsv" | cut -c1-80) (3 characters a copy expected)"

compare_indels() { # REF: the indel tables against those of REF
    diff -r -x '.*' -x summary.tsv "$1" "$out/indels" >/dev/null ||
        fail "indel tables differ from tarnovek's: $(diff -rq -x '.*' -x summary.tsv "$1" "$out/indels" | head -5)"
}
compare() {
    diff -r -x '.*' "$scratch/ref-alignments" "$out/alignments" >/dev/null || fail "alignments differ from tarnovek's: $(diff -rq -x '.*' "$scratch/ref-alignments" "$out/alignments" | head -5)"
    compare_indels "$scratch/ref-indels"
    diff -r -x '.*' "$scratch/ref-trees" "$out/trees" >/dev/null || fail "tree files differ from kestrovane's: $(diff -rq -x '.*' "$scratch/ref-trees" "$out/trees" | head -5)"
    diff -r -x '.*' "$scratch/ref-groups" "$out/groups" >/dev/null || fail "group files differ from kestrovane's: $(diff -rq -x '.*' "$scratch/ref-groups" "$out/groups" | head -5)"
    snapshot | cmp -s - "$scratch/before" || fail "the input folder changed: $(snapshot | diff - "$scratch/before" | head -5)"
    [ -z "$(ls -A "$scratch/tmp")" ] || fail "scratch folders left: $(ls -A "$scratch/tmp" | head -3)"
    local side
    side=$(find "$out" "$work" -name '*.bak' -o -name tarnovek.out -o -name '*.part*' -o -name '*.tsv' ! -path "$out/indels/*" | head -3)
    [ -z "$side" ] || fail "side files left: $side"
    # Snakemake's own folder is OUT's, its log too: nothing in the folder the run starts from
    [ -z "$(ls -A "$work")" ] || fail "the run left files where it started: $(ls -A "$work" | head -3)"
    [ -d "$out/.snakemake/log" ] || fail "no Snakemake log in $out/.snakemake/log"
}
compare
[ "$(ls "$out/trees" | wc -l)" -gt "$copies" ] || fail "too few tree files: $(ls "$out/trees" | wc -l)"

# Second run: the programs on the PATH, NARV and NARVEXE from the
# environment; one alignment, one of 46 trees and one indel table deleted.
# Only those three files and the broken alignment are run again, and the
# summary made again: nothing else under OUT is written (but the jobs' own
# logs).
rm "$out/alignments/ef1a_1.ali" "$out/trees/parsimony_1_5.arb" "$out/indels/rrn18s_2.tsv"
bin=$scratch/bin
mkdir "$bin"
ln -s "$tarnovek" "$bin/tarnovek"
ln -s "$kestrovane" "$bin/kestrovane"
stamps() {
    (cd "$out" && find . \( -path ./logs/batches -o -path ./.snakemake \) -prune -o -type f -printf '%P %T@\n' | sort)
}
stamps > "$scratch/stamps1"
plan=$(PATH=$bin:$PATH NARV=$src/examples NARVEXE=$src/examples run -n --quiet --config input="$in" output="$out" 2>&1 | grep '^Files to do')
# (broken.ali and rrn18s_2.ali may be in two batches of the indel step)
case $plan in
    "Files to do: alignments 2 of $alignments (1 jobs), trees 1 of $((copies * 2)) (1 jobs), groups 0 of $copies (0 jobs), indels 2 of $alignments ("[12]" jobs), the indel summary") ;;
    *) fail "the second run would do: $plan (expected 2 alignments, 1 tree, 2 indel tables and the summary)" ;;
esac
status=0
PATH=$bin:$PATH NARV=$src/examples NARVEXE=$src/examples run --keep-going --config input="$in" output="$out" > "$scratch/run2" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the second run with a broken alignment ended with status 0"
grep -qx "Files run: 3, failed: 2, done before: .*" "$scratch/run2" || fail "the second run: $(grep '^Files run' "$scratch/run2")"
compare
check_summary "$frame"
expected=$( (echo alignments/ef1a_1.ali; echo logs/alignments/ef1a_1.log; echo logs/alignments/broken.log
             echo logs/alignments/broken.failed; echo trees/.parsimony_1.done; echo logs/trees/parsimony_1.log
             echo indels/rrn18s_2.tsv; echo logs/indels/rrn18s_2.log; echo logs/indels/broken.log
             echo logs/indels/broken.failed; echo indels/summary.tsv; echo indels/.summary.sources
             echo indels/.settings; sed 's|^|trees/|' "$out/trees/.parsimony_1.done") | sort)
written=$(stamps | comm -13 "$scratch/stamps1" - | cut -d' ' -f1 | sort)
[ "$written" = "$expected" ] || fail "the second run wrote: $(diff <(echo "$expected") <(echo "$written") | head -5)"

# Third run: the broken alignment mended, the run ends well, that file alone.
sed -i 's/(T$/T/' "$in/broken.ali"
status=0
run --config input="$in" output="$out" tarnovek="$tarnovek" kestrovane="$kestrovane" > "$scratch/run3" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the run after mending ended with status $status: $(tail -5 "$scratch/run3")"
grep -qx "Files run: 2, failed: 0, done before: .*" "$scratch/run3" || fail "the third run: $(grep '^Files run' "$scratch/run3")"
[ -f "$out/alignments/broken.ali" ] && [ ! -e "$out/logs/alignments/broken.failed" ] ||
    fail "the mended alignment has no output, or its broken.failed is left"
[ -f "$out/indels/broken.tsv" ] && [ ! -e "$out/logs/indels/broken.failed" ] ||
    fail "the mended alignment has no indel table, or its broken.failed is left"
check_summary "$frame"

# Fourth run: another frame (a name of NARVEXE/narvexe/), the species
# groups still those of korda.ref: every indel table is made again, with
# the new frame's groups, and the summary has the new frame's groups.
frame=$src/examples/narvexe/metazoa.fra
plan=$(run -n --quiet --config input="$in" output="$out" tarnovek="$tarnovek" kestrovane="$kestrovane" frame=metazoa 2>&1 | grep '^Files to do')
case $plan in
    *", indels $alignments of $alignments ("*", the indel summary") ;;
    *) fail "another frame would do: $plan (every indel table expected)" ;;
esac
status=0
run --config input="$in" output="$out" tarnovek="$tarnovek" kestrovane="$kestrovane" frame=metazoa > "$scratch/run4" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the run with frame=metazoa ended with status $status: $(tail -5 "$scratch/run4")"
mkdir "$scratch/ref-indels-metazoa"
(cd "$in" && for f in *.ali; do
     "$tarnovek" --indels --frame "$frame" --groups "$nom" -- "$f" > "$scratch/ref-indels-metazoa/${f%.ali}.tsv" 2>/dev/null
 done)
compare_indels "$scratch/ref-indels-metazoa"
check_summary "$frame"
[ "$(tail -n +2 "$out/indels/summary.tsv" | cut -f1 | tr '\n' ' ')" = \
  "$(sed -n 2p "$frame" | grep -oE '(^|[(),])[^:(),;]*:' | tr -d '(),:' | tr '\n' ' ')" ] ||
    fail "the summary's groups are not those of metazoa.fra: $(cut -f1 "$out/indels/summary.tsv" | tr '\n' ' ')"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures; the first run's output:" >&2
    tail -30 "$scratch/run1" >&2
    exit 1
fi
echo "workflow test passed"
