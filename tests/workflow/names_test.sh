#!/usr/bin/env bash
# The workflow (workflow/Snakefile) and the names of its files:
#   - a table of names that work: shell and glob characters, braces, a
#     leading "-", bytes that are no UTF-8, long names, a full stop in the
#     stem, the tree files of today's programs by their endings, and stems
#     whose outputs come near each other without meeting; the input and
#     output folders' own paths odd too. Each output is named as the
#     program names it run by hand, holds what that run gives, and no other
#     file is there; a second run finds everything done;
#   - names refused before any job, each named in the message: a newline or
#     a tab, a name too long for the workflow's files, two inputs whose
#     outputs would take the same name (data.tre of 46 trees and data10.tre
#     or data_0.tre, x.tre and x.raxml.bestTree), a name kestrovane would
#     read as two kinds;
#   - a tree file that converted before and now fails leaves none of its
#     earlier outputs; one that has fewer trees now leaves none of the
#     others; an earlier output whose name another tree file now writes is
#     left to that file; what a stopped hand-over left goes.
#
#   names_test.sh SOURCE TARNOVEK KESTROVANE
#
# Without snakemake the test is skipped (status 77), or fails under CI=true.
set -euo pipefail

src=$(realpath "$1") tarnovek=$(realpath "$2") kestrovane=$(realpath "$3")

. "$src/tests/workflow/common.sh"
need_snakemake "workflow names test"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-names.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export NARV=$src/examples NARVEXE=$src/examples
mkdir "$scratch/work" "$scratch/tmp"
run() {
    (cd "$scratch/work" && snakemake --snakefile "$src/workflow/Snakefile" --cores 2 \
        --default-resources "tmpdir='$scratch/tmp'" "$@" tarnovek="$tarnovek" kestrovane="$kestrovane")
}
ali=$src/examples/seq/small.ali
tre=$src/examples/trees/insects.tre nbs=$src/examples/trees/insects.nbs
out_listing=$src/examples/trees/bootcons.out out_list=$src/examples/trees/bootcons.nbs
# N copies of the tree of insects.tre, one a line
trees() {
    local i
    for ((i = 0; i < $1; i++)); do cat "$tre"; done
}
# the names kestrovane gives N trees of the stem STEM
numbered() {
    local i
    for ((i = 0; i < $2; i++)); do
        if [ "$i" -lt 10 ]; then echo "$1_$i.arb"; else echo "$1$i.arb"; fi
    done
}

# ---- Names that work -------------------------------------------------------
# Each row: the step's folder, the input's name, how many trees (trees only),
# and the names of its outputs. Each input differs from the others (a comment
# line with its row number, carried into the outputs), so that one output
# under another's name shows.
in="$scratch/in {i} & 'x' %d"
out="$scratch/out &{o} \$HOME %s"
mkdir "$in"
rows=0
: > "$scratch/expected"
expect() { # FOLDER NAME OUTPUT...
    local folder=$1 name=$2
    shift 2
    rows=$((rows + 1))
    printf '%s\0%s\0%s\0' "$rows" "$folder" "$name" >> "$scratch/rows"
    for o in "$@"; do printf '%s\0%s\0' "$rows" "$folder/$o" >> "$scratch/expected"; done
}
ali() { # NAME
    sed "2a #row $((rows + 1))" "$ali" > "$in/$1"
    expect alignments "$1" "$1"
}
tree() { # NAME TREES [OUTPUT...]: the outputs default to STEM.arb or STEM_0.arb ...
    local name=$1 n=$2 stem=${1%%.*}
    shift 2
    trees "$n" > "$in/$name"
    [ -e "$in/$stem.nbs" ] || { echo "#row $((rows + 1))"; cat "$nbs"; } > "$in/$stem.nbs"
    if [ $# -eq 0 ]; then
        if [ "$n" -eq 1 ]; then set -- "$stem.arb"; else mapfile -t outs < <(numbered "$stem" "$n"); set -- "${outs[@]}"; fi
    fi
    expect trees "$name" "$@"
}
group() { # NAME OUTPUT
    local stem=${1%%.*}
    cp "$out_listing" "$in/$1"
    { echo "#row $((rows + 1))"; cat "$out_list"; } > "$in/$stem.nbs"
    expect groups "$1" "$2"
}
long=$(printf 'L%.0s' {1..240})
ali 'a b.ali'
ali 'a&b.ali'
ali 'a{b}.ali'
ali '{x}.ali'
ali '-x.ali'
ali 'st*r?.ali'
ali '[ab].ali'
ali "q'q\"q.ali"
ali 'd$x;y|z`w`(v).ali'
ali 'back\slash.ali'
ali 'a.b.ali'
ali $'l\xe9.ali'
ali 'é ü 漢.ali'
ali 'p%d%s.ali'
ali '~home.ali'
ali "$long.ali"
tree 'g*.tre' 1
tree 'a&b.tre' 1
tree 'a{b}.tre' 2
tree '-t.tre' 1
tree $'l\xe9.tre' 1
tree 'a.b.tre' 1 a.arb
tree 'n1.nwk' 1
tree 'n2.newick' 1
tree 'r.raxml.bestTree' 1 r.arb
tree 'r.raxml.support' 1 r_support.arb
tree 'r.raxml.bootstraps' 12 $(numbered r_bootstraps 12)
tree 'r.raxml.mlTrees' 3 $(numbered r_mlTrees 3)
tree 'i.treefile' 1 i.arb
tree 'i.contree' 1 i_contree.arb
tree 'i.ufboot' 2 i_ufboot_0.arb i_ufboot_1.arb
tree 'p.phy.raxml.bestTree' 1 p.arb
# near each other without meeting: few.tre has no tree #11, data_0.tre of
# several trees writes data_0_0.arb ...
tree 'few.tre' 5
tree 'few10.tre' 1
tree 'data.tre' 3
tree 'data_0.tre' 3
# a NEXUS file of BEAST's name, its tree in a TREES block
cp "$src/tests/kestrovane/fixtures/today/mrbayes.con.tre" "$in/b.trees"
cp "$src/tests/kestrovane/fixtures/today/rrn18s.nbs" "$in/b.nbs"
expect trees b.trees b.arb
group 'o*.out' 'o*.grp'
group 'o&b.out' 'o&b.grp'
group '-o.out' '-o.grp'
group 'ox.b.out' 'ox.grp'
group $'o\xe9.out' $'o\xe9.grp'

# The programs run by hand, each on a copy of its input and species list in
# a folder of its own (./NAME: a name may begin with "-").
while IFS= read -r -d '' i && IFS= read -r -d '' folder && IFS= read -r -d '' name; do
    mkdir "$scratch/ref-$i"
    cp "$in/$name" "$scratch/ref-$i/"
    if [ "$folder" = alignments ]; then
        (cd "$scratch/ref-$i" && "$tarnovek" "./$name" 2>/dev/null && rm -f -- *.bak) || fail "tarnovek ./$name failed"
    else
        cp "$in/${name%%.*}.nbs" "$scratch/ref-$i/"
        (cd "$scratch/ref-$i" && "$kestrovane" "./$name" 2>/dev/null && rm -f -- "$name" *.nbs) || fail "kestrovane ./$name failed"
    fi
done < "$scratch/rows"
# the names run by hand are those of the table
while IFS= read -r -d '' i && IFS= read -r -d '' path; do
    printf '%s\0' "$i/${path#*/}"
done < "$scratch/expected" | sort -z > "$scratch/expected-names"
(cd "$scratch" && shopt -s nullglob dotglob && for d in ref-*; do for f in "$d"/*; do printf '%s\0' "${f#ref-}"; done; done) |
    sort -z > "$scratch/ref-names"
cmp -s "$scratch/expected-names" "$scratch/ref-names" ||
    fail "the programs run by hand named their outputs otherwise than the table: $(diff <(tr '\0' '\n' < "$scratch/expected-names") <(tr '\0' '\n' < "$scratch/ref-names") | head -6)"

status=0
run --config input="$in" output="$out" per_job=1000 > "$scratch/run1" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    fail "the run over the names that work ended with status $status"
    tail -25 "$scratch/run1" >&2
fi
while IFS= read -r -d '' i && IFS= read -r -d '' path; do
    if [ ! -f "$out/$path" ]; then
        fail "row $i: no $path"
    elif ! cmp -s "$out/$path" "$scratch/ref-$i/${path#*/}"; then
        fail "row $i: $path differs from the program's own output"
    fi
done < "$scratch/expected"
# nothing else (a .grp made of the list of files, an output under a mangled name)
for folder in alignments trees groups; do
    extra=$( (cd "$out/$folder" && for f in *; do
        while IFS= read -r -d '' i && IFS= read -r -d '' path; do
            [ "$path" = "$folder/$f" ] && continue 2
        done < "$scratch/expected"
        printf '%q ' "$f"
    done) )
    [ -z "$extra" ] || fail "files in $folder that no input gives: $extra"
done
[ -z "$(ls -A "$scratch/work")" ] || fail "the run left files where it started: $(ls -A "$scratch/work")"
plan=$(run -n --quiet --config input="$in" output="$out" 2>&1 | grep '^Files to do') || true
[[ "$plan" =~ ^"Files to do: alignments 0 of "[0-9]+" (0 jobs), trees 0 of "[0-9]+" (0 jobs), groups 0 of "[0-9]+" (0 jobs), indels 0 of "[0-9]+" (0 jobs)"$ ]] ||
    fail "a second run would do: $plan (expected nothing)"

# ---- Names refused before any job -----------------------------------------
in=$scratch/in-refused out=$scratch/out-refused
mkdir "$in"
cp "$ali" "$in/ok.ali"
cp "$ali" "$in/"$'new\nline.ali'
trees 1 > "$in/"$'tab\tname.tre'
cp "$nbs" "$in/"$'tab\tname.nbs'
cp "$ali" "$in/$(printf 'L%.0s' {1..251}).ali"
trees 46 > "$in/data.tre"
trees 1 > "$in/data10.tre"
trees 1 > "$in/data_0.tre"
trees 1 > "$in/x.tre"
trees 1 > "$in/x.raxml.bestTree"
trees 1 > "$in/y.out.tre"
for s in data data10 data_0 x y; do cp "$nbs" "$in/$s.nbs"; done
status=0
run --config input="$in" output="$out" > "$scratch/refused" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the run over refused names ended with status 0"
while IFS= read -r line; do
    grep -qF -- "  $line" "$scratch/refused" || fail "not said: $line"
done <<EOF
\$'$in/new\\nline.ali': a control character in the name
\$'$in/tab\\tname.tre': a control character in the name
$in/$(printf 'L%.0s' {1..251}).ali: too long a name: the workflow would write $out/logs/alignments/$(printf 'L%.0s' {1..251}).failed, a name of 258 bytes
$in/data.tre (46 outputs) and $in/data10.tre (1 output) may both write $out/trees/data10.arb: rename one
$in/data.tre (46 outputs) and $in/data_0.tre (1 output) may both write $out/trees/data_0.arb: rename one
$in/x.raxml.bestTree and $in/x.tre: kestrovane names the outputs of both after x (in $out/trees): rename one
$in/y.out.tre: kestrovane would read it as a tree file and as a consensus listing both
EOF
grep -qF 'ok.ali' "$scratch/refused" && fail "a name that works is refused: $(grep -F ok.ali "$scratch/refused")"
[ ! -e "$out/logs" ] && [ ! -e "$out/alignments" ] && [ ! -e "$out/trees" ] ||
    fail "a job ran although names were refused: $(ls "$out")"
if [ "$failures" -ne 0 ]; then
    echo "the run over refused names said:" >&2
    head -20 "$scratch/refused" >&2
fi

# ---- Earlier outputs of a tree file -----------------------------------------
in=$scratch/in-again out=$scratch/out-again
mkdir "$in"
trees 12 > "$in/t.tre"
trees 11 > "$in/t1.tre"
trees 1 > "$in/u.tre"
for s in t t1 u; do { echo "#list $s"; cat "$nbs"; } > "$in/$s.nbs"; done
run --config input="$in" output="$out" > "$scratch/again1" 2>&1 || fail "the first run failed: $(tail -5 "$scratch/again1")"
# t.tre broken: none of its 12 outputs is left, t1's and u's are
echo "no tree here" > "$in/t.tre"
status=0
run --config input="$in" output="$out" > "$scratch/again2" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the run with a broken t.tre ended with status 0"
grep -qxF "  $in/t.tre  (log: $out/logs/trees/t.log)" "$scratch/again2" || fail "the broken t.tre is not named with its log"
for f in $(numbered t 12) .t.done; do [ ! -e "$out/trees/$f" ] || fail "$f, an earlier output of the broken t.tre, is left"; done
grep -q "^removed 12 files of its earlier conversion: " "$out/logs/trees/t.log" ||
    fail "t.tre's log does not say what was removed: $(tail -2 "$out/logs/trees/t.log")"
for f in $(numbered t1 11) u.arb; do [ -f "$out/trees/$f" ] || fail "$f has gone with the broken t.tre"; done
# t.tre of 111 trees writes t110.arb, which t1.tre of 11 trees wrote before;
# t1.tre has 3 trees now: its other earlier outputs go, t110.arb is t.tre's
# (and the hidden files of a hand-over that a stopped job left go)
trees 111 > "$in/t.tre"
trees 3 > "$in/t1.tre"
echo half > "$out/trees/.part.node7.4242"
mkdir "$out/trees/.part.node7.4243.d" && echo half > "$out/trees/.part.node7.4243.d/t_0.arb"
status=0
run --config input="$in" output="$out" per_job=10 > "$scratch/again3" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the run with t.tre mended ended with status $status: $(tail -5 "$scratch/again3")"
left=$(cd "$out/trees" && ls -d .part.* 2>/dev/null || true)
[ -z "$left" ] || fail "a stopped hand-over's files are left: $left"
mkdir "$scratch/ref-again"
cp "$in"/t.* "$scratch/ref-again/"
(cd "$scratch/ref-again" && "$kestrovane" t.tre 2>/dev/null)
for f in $(numbered t 111); do
    cmp -s "$out/trees/$f" "$scratch/ref-again/$f" || fail "$f is not t.tre's tree"
done
expected=$(numbered t1 3)
got=$(cd "$out/trees" && ls t1_*.arb)
[ "$got" = "$expected" ] || fail "t1.tre's outputs: $(echo $got) (expected $(echo $expected))"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "workflow names test passed"
