#!/usr/bin/env bash
# Times the steps of tarnovek's search for putative shared gaps (the site's
# consensus computed and drawn, the print choice, the Enter key) and the
# report entries, in the memory driver, on an alignment made by gen_ali with
# 2% of its columns insertions of a minority of the sequences (gap-rich sites).
#
#   bench/walk.sh            the format's limit, 10,000 x 49,997, 500 steps
#   bench/walk.sh N L STEPS  another size
# Data go to bench/out/ (not kept in git).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
n=${1:-10000} len=${2:-49997} steps=${3:-500}
scripts/deps >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target walk_bench >/dev/null
out=$root/bench/out
dir=$out/walk-${n}x$len
mkdir -p "$dir"
if [ ! -s "$dir/data.ali" ]; then
    g++ -O2 -o "$out/gen_ali" bench/gen_ali.cpp
    "$out/gen_ali" "$n" "$len" "$dir/data.ali" "$dir/data.afa" 2005 2
    rm -f "$dir/data.afa"
fi
cd "$dir"
keys=$(printf 'Enter %.0s' $(seq "$steps"))
printf '%s Esc\n' "$keys" >keys.txt
NARV=$dir NARVEXE=$dir GRX_DRIVER=memory GRX_KEYS=@keys.txt "$root/build/tests/bin/walk_bench" data.ali "$steps"
rm -f walk_bench.out
