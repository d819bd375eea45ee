#!/usr/bin/env bash
# Times tarnovek's batch run (removal of all-gap columns, rewrite with backup)
# side by side with
#   - the floor of any rewrite, timed alone: the file read once and the new
#     text written once and flushed to disk (cat, sync FILE);
#   - the file operations of the earlier rewrite through TARNOVEK.TMP, timed
#     alone: the file read twice, the temporary file written, the two copies
#     and two deletions of its backup step (cat, cp, rm);
#   - esl-reformat --mingap (Debian's infernal) removing the same columns
#     from the same alignment in aligned FASTA;
# and the peak memory of the run against the file's size. Prints the ratios.
#
#   bench/tarnovek.sh            2,000 x 20,000 and the format's limit 10,000 x 49,997
#   bench/tarnovek.sh N L ...    other sizes, as pairs
# Each timing is the best of RUNS (default 3) runs on cached files. Data go to
# bench/out/ (not kept in git).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}

# What the measure needs besides the build's packages: GNU time, esl-reformat and bc.
scripts/deps infernal bc time
esl=$(command -v esl-reformat || true)
[ -n "$esl" ] || esl=$(dpkg -L infernal | grep '/esl-reformat$' | head -n 1)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarnovek >/dev/null
tarnovek=$root/build/bin/tarnovek
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -o "$out/gen_ali" bench/gen_ali.cpp

now() { date +%s.%N; }
# best TIMES: the smallest of the numbers given
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

# The floor of the rewrite, in folder $1 (data.ali present, rewritten.ali
# holding the result): read once, written once and flushed.
floor_ops() {
    (
        cd "$1"
        cat data.ali >/dev/null
        cat rewritten.ali >new.ali
        sync new.ali
    )
}

# The file operations of the earlier rewrite (copies through TARNOVEK.TMP), alone.
old_ops() {
    (
        cd "$1"
        cat data.ali >/dev/null
        cat data.ali >/dev/null
        cat rewritten.ali >TARNOVEK.TMP
        cp data.ali data.bak
        rm data.ali
        cp TARNOVEK.TMP data.ali
        rm TARNOVEK.TMP
    )
}

if [ $# -ge 2 ]; then sizes=("$@"); else sizes=(2000 20000 10000 49997); fi
printf '%-16s %10s %9s %9s %9s %9s %10s %11s %11s %9s %10s\n' alignment "file MB" "tarnovek" "floor" "old ops" \
    "esl" "peak MB" "tarn/floor" "old/floor" "tarn/esl" "mem/file"
while [ ${#sizes[@]} -ge 2 ]; do
    n=${sizes[0]} len=${sizes[1]}
    sizes=("${sizes[@]:2}")
    dir=$out/${n}x$len
    rm -rf "$dir"
    mkdir -p "$dir/work"
    "$out/gen_ali" "$n" "$len" "$dir/source.ali" "$dir/source.afa"
    size=$(stat -c %s "$dir/source.ali")
    cat "$dir/source.ali" "$dir/source.afa" >/dev/null

    t_tarn=() t_floor=() t_ops=() t_esl=() peak=0
    for ((r = 0; r < runs; r++)); do
        # tarnovek's batch run on a fresh copy
        rm -f "$dir/work/"*
        cp "$dir/source.ali" "$dir/work/data.ali"
        sync
        t0=$(now)
        (cd "$dir/work" && NARV=$dir/work NARVEXE=$dir/work /usr/bin/time -f %M -o "$dir/mem" \
            "$tarnovek" data.ali 2>"$dir/tarnovek.err")
        t1=$(now)
        t_tarn+=("$(echo "$t1 - $t0" | bc -l)")
        m=$(tail -n 1 "$dir/mem")
        [ "$m" -gt "$peak" ] && peak=$m
        cp "$dir/work/data.ali" "$dir/rewritten.ali"

        # the floor, and the earlier rewrite's file operations, alone
        for ops in floor_ops old_ops; do
            rm -f "$dir/work/"*
            cp "$dir/source.ali" "$dir/work/data.ali"
            cp "$dir/rewritten.ali" "$dir/work/rewritten.ali"
            sync
            t0=$(now)
            $ops "$dir/work"
            t1=$(now)
            if [ $ops = floor_ops ]; then
                t_floor+=("$(echo "$t1 - $t0" | bc -l)")
            else
                t_ops+=("$(echo "$t1 - $t0" | bc -l)")
            fi
        done

        # esl-reformat removing the all-gap columns
        rm -f "$dir/work/"*
        sync
        t0=$(now)
        "$esl" --mingap --informat afa -o "$dir/work/out.afa" afa "$dir/source.afa"
        t1=$(now)
        t_esl+=("$(echo "$t1 - $t0" | bc -l)")
    done
    rm -f "$dir/work/"*
    bt=$(best "${t_tarn[@]}") bf=$(best "${t_floor[@]}") bo=$(best "${t_ops[@]}") be=$(best "${t_esl[@]}")
    printf '%-16s %10.1f %9.3f %9.3f %9.3f %9.3f %10.1f %11.2f %11.2f %9.2f %10.2f\n' "${n}x$len" \
        "$(echo "$size / 1048576" | bc -l)" "$bt" "$bf" "$bo" "$be" "$(echo "$peak / 1024" | bc -l)" \
        "$(echo "$bt / $bf" | bc -l)" "$(echo "$bo / $bf" | bc -l)" "$(echo "$bt / $be" | bc -l)" \
        "$(echo "$peak * 1024 / $size" | bc -l)"
    sed 's/^/    tarnovek: /' "$dir/tarnovek.err"
done
echo "goals: tarn/floor <= 1.5, tarn/esl <= 0.5, mem/file <= 1.5"
