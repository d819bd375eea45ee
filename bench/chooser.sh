#!/usr/bin/env bash
# Times the file chooser's grid on a folder of many alignment files, through
# the memory driver: opening it (listing, sorting, drawing page 0), then each
# page change (F8 and F7 list the folder again). Prints milliseconds.
#
#   bench/chooser.sh          10,000 files
#   bench/chooser.sh N        N files
# Data go to bench/out/ (not kept in git).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
count=${1:-10000}
driver=build/tests/bin/dialog_driver
[ -x "$driver" ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null; cmake --build build --target dialog_driver -j "$(nproc)" >/dev/null; }

work=$root/bench/out/chooser-$count
rm -rf "$work"
mkdir -p "$work/list" "$work/narvexe" "$work/narv/data" "$work/seq"
(cd "$work/list" && seq -f 'alignment_%05g.ali' 1 "$count" | xargs touch)
export NARV=$work NARVEXE=$work GRX_DRIVER=memory GRX_DUMP=
cd "$work"

# Milliseconds of one run of the grid with the given keys (best of 5).
run_ms() {
    local best=
    for _ in 1 2 3 4 5; do
        local t0 t1
        t0=$(date +%s%N)
        GRX_KEYS="$1 Esc" "$root/$driver" grid 7 list '*.ali' >/dev/null 2>&1 || true
        t1=$(date +%s%N)
        local ms=$(( (t1 - t0) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

open_ms=$(run_ms "")
pages=20
keys=$(printf 'F8 %.0s' $(seq 1 $((pages / 2))); printf 'F7 %.0s' $(seq 1 $((pages / 2))))
paged_ms=$(run_ms "$keys")
echo "files: $count"
echo "open (list, sort, draw page 0): $open_ms ms"
echo "page change (F8/F7, listing again): $(( (paged_ms - open_ms) / pages )) ms each, over $pages changes"
