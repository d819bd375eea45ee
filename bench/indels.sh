#!/usr/bin/env bash
# Times tarnovek --indels in memory (tmpfs) against tarnovek's own rewrite of
# the same file (the removal of all-gap columns), interleaved, the best of
# RUNS (default 5) each, with the peak memory against the file's size:
#   - 2,000 x 20,000 nucleotides with clade-shared indels (gen_ali, 5% of
#     insertion columns): goal --indels within 1.5 x the rewrite;
#   - the format's largest, 10,000 x 49,997: goal a few seconds;
#   - 378 x 7,204, the size of the protein alignment on which the coding
#     tools take about 5 s.
#
#   bench/indels.sh            the three sizes
#   bench/indels.sh N L ...    other sizes, as pairs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-5}
scripts/deps bc time
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarnovek >/dev/null
tarnovek=$root/build/bin/tarnovek
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -o "$out/gen_ali" bench/gen_ali.cpp
shm=$(mktemp -d /dev/shm/narv-indels.XXXXXX)
trap 'rm -rf "$shm"' EXIT
export NARV=$root/examples NARVEXE=$root/examples

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
ratio() { if [ "$(echo "$2 == 0" | bc -l)" = 1 ]; then echo "-"; else printf "%.2f" "$(echo "$1 / $2" | bc -l)"; fi; }
# seconds KB of one run of the command, its standard output thrown away
measure() { /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1; }

if [ $# -ge 2 ]; then sizes=("$@"); else sizes=(2000 20000 10000 49997 378 7204); fi
printf '%-14s %8s %8s %9s %8s %8s %10s %9s\n' alignment "file MB" chars "indels s" "rewrite" ratio "peak MB" mem/file
while [ ${#sizes[@]} -ge 2 ]; do
    n=${sizes[0]} len=${sizes[1]}
    sizes=("${sizes[@]:2}")
    dir=$shm/${n}x$len
    mkdir -p "$dir"
    "$out/gen_ali" "$n" "$len" "$dir/a.ali" "$dir/a.afa" 2005 5
    rm -f "$dir/a.afa"
    size=$(stat -c %s "$dir/a.ali")
    chars=$(( $("$tarnovek" --indels "$dir/a.ali" 2>/dev/null | wc -l) - 1 ))
    t_ind=() t_rew=() peak=0
    for ((r = 0; r < runs; r++)); do
        read -r t m < <(measure "$tarnovek" --indels "$dir/a.ali")
        t_ind+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
        cp "$dir/a.ali" "$dir/b.ali"
        read -r t m < <(cd "$dir" && measure "$tarnovek" b.ali)
        t_rew+=("$t")
    done
    ti=$(best "${t_ind[@]}") tr=$(best "${t_rew[@]}")
    printf '%-14s %8.1f %8d %9s %8s %8s %10.1f %9s\n' "${n}x$len" "$(echo "$size / 1000000" | bc -l)" "$chars" \
        "$ti" "$tr" "$(ratio "$ti" "$tr")" "$(echo "$peak / 1024" | bc -l)" "$(ratio "$peak * 1024" "$size")"
done
