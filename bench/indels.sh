#!/usr/bin/env bash
# Times tarnovek --indels in memory (tmpfs) against tarnovek's own rewrite of
# the same file (the removal of all-gap columns), one run of each in turn
# (bench/interleave, milliseconds), with the peak memory of --indels against
# the file's size:
#   - 2,000 x 20,000 nucleotides with clade-shared indels (gen_ali, 5% of
#     insertion columns): goal --indels within 1.5 x the rewrite;
#   - the format's largest, 10,000 x 49,997: goal a few seconds;
#   - 378 x 7,204, the size of the protein alignment on which the coding
#     tools take about 5 s.
# The times are the least of RUNS rounds (default 7; 3 for alignments of
# more than 100 MB), after one round of warm-up; the ratio is that of the
# least times, the median ratio that of the medians. The peak memory is the
# largest of three runs.
#
#   bench/indels.sh            the three sizes
#   bench/indels.sh N L ...    other sizes, as pairs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-7}
scripts/deps bc time
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarnovek >/dev/null
tarnovek=$root/build/bin/tarnovek
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -o "$out/gen_ali" bench/gen_ali.cpp
g++ -O2 -o "$out/interleave" bench/interleave.cpp
shm=$(mktemp -d /dev/shm/narv-indels.XXXXXX)
trap 'rm -rf "$shm"' EXIT
export NARV=$root/examples NARVEXE=$root/examples

# a / b to two decimals; "-" when b is 0 (a time below the clock's step).
ratio() { if [ "$(echo "$2 == 0" | bc -l)" = 1 ]; then echo "-"; else printf "%.2f" "$(echo "$1 / $2" | bc -l)"; fi; }
# The peak memory in KB of one run of the command, its output thrown away.
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

if [ $# -ge 2 ]; then sizes=("$@"); else sizes=(2000 20000 10000 49997 378 7204); fi
printf '%-12s %7s %6s %10s %10s %6s %7s %8s %8s\n' alignment "file MB" chars "indels ms" "rewrite ms" ratio median "peak MB" mem/file
verdict=
while [ ${#sizes[@]} -ge 2 ]; do
    n=${sizes[0]} len=${sizes[1]}
    sizes=("${sizes[@]:2}")
    dir=$shm/${n}x$len
    mkdir -p "$dir"
    "$out/gen_ali" "$n" "$len" "$dir/a.ali" "$dir/a.afa" 2005 5
    rm -f "$dir/a.afa"
    size=$(stat -c %s "$dir/a.ali")
    chars=$(( $("$tarnovek" --indels "$dir/a.ali" 2>/dev/null | wc -l) - 1 ))
    rounds=$runs
    [ "$size" -gt 100000000 ] && [ -z "${RUNS:-}" ] && rounds=3
    printf 'indels\t\t%s --indels %s\nrewrite\tcp %s %s && rm -f %s\t%s %s\n' \
        "$tarnovek" "$dir/a.ali" "$dir/a.ali" "$dir/b.ali" "$dir/b.bak" "$tarnovek" "$dir/b.ali" >"$dir/commands"
    # name mean sd median least, one line each
    times=$("$out/interleave" "$rounds" 1 "$dir/commands")
    read -r _ _ _ mi li < <(grep '^indels' <<<"$times")
    read -r _ _ _ mr lr < <(grep '^rewrite' <<<"$times")
    peak=0
    for _ in 1 2 3; do
        m=$(peak_kb "$tarnovek" --indels "$dir/a.ali")
        [ "$m" -gt "$peak" ] && peak=$m
    done
    printf '%-12s %7.1f %6d %10.1f %10.1f %6s %7s %8.1f %8s\n' "${n}x$len" "$(echo "$size / 1000000" | bc -l)" "$chars" \
        "$li" "$lr" "$(ratio "$li" "$lr")" "$(ratio "$mi" "$mr")" "$(echo "$peak / 1024" | bc -l)" \
        "$(ratio "$peak * 1024" "$size")"
    if [ "$n" = 2000 ] && [ "$len" = 20000 ]; then
        r=$(ratio "$li" "$lr")
        if [ "$r" != "-" ] && [ "$(echo "$r <= 1.5" | bc -l)" = 1 ]; then verdict="goal met: --indels within 1.5 x the rewrite ($r)"
        else verdict="goal NOT met: --indels at $r x the rewrite (goal 1.5)"; fi
    fi
    rm -rf "$dir"
done
[ -n "$verdict" ] && echo "$verdict"
exit 0
