#!/usr/bin/env bash
# Times tarnovek's group assignment (read_file_nom_groupe) after an
# alignment read at the format's limits: N sequences, the largest frame the
# group table holds (597 nodes), a species-group file naming every species
# plus a tenth more lines for absent species. For scale it also times the
# alignment read and the same assignment by a scan of the identifiers for
# every line of the file.
#
#   bench/groups.sh              1,000 and the format's limit 10,000 sequences
#   bench/groups.sh N ...        other counts
# Data go to bench/out/ (not kept in git).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target groups_bench >/dev/null
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -o "$out/gen_groups" bench/gen_groups.cpp

if [ $# -ge 1 ]; then counts=("$@"); else counts=(1000 10000); fi
for n in "${counts[@]}"; do
    dir=$out/groups$n
    rm -rf "$dir"
    mkdir -p "$dir/narvexe" "$dir/narv/data" "$dir/seq"
    "$out/gen_groups" "$n" "$dir"
    (cd "$dir" && NARV=$dir NARVEXE=$dir "$root/build/tests/bin/groups_bench" groups.ali 20 2>/dev/null)
done
echo "goal: linear (ten times the sequences, about ten times the assignment), far below the scan"
