#!/usr/bin/env bash
# Times tarnovek's batch run (removal of all-gap columns, rewrite with backup)
# on the disk and in memory (tmpfs, where a flush to the disk costs nothing),
# side by side with
#   - cp of the same file (and, on the disk, cp followed by a flush of the
#     copy, which tarnovek's rewrite makes too before it says it is done);
#   - esl-reformat --mingap (Debian's infernal) removing the same columns
#     from the same alignment in aligned FASTA;
# and the peak memory of the run against the file's size; then a small
# alignment (38 x 420), one process a file, against esl-reformat and cp (goals
# in memory: 0.9 x esl-reformat, 0.7 x cp). Prints the ratios
# and the goals: in memory, on the 2,000 x 20,000 alignment (39 MB), tarnovek
# within 2.0 x cp and 0.2 x esl-reformat, steady (its slowest run within 1.3 x
# its median); peak memory within 1.1 x the file; the format's largest
# alignment (10,000 x 49,997) within 2.5 x cp and in under a second.
#
#   bench/tarnovek.sh            2,000 x 20,000 and the format's limit 10,000 x 49,997
#   bench/tarnovek.sh N L ...    other sizes, as pairs
# Each timing is the best of RUNS (default 10, which the steadiness needs) runs on
# cached files. Data go to
# bench/out/ (not kept in git) and to a folder of /dev/shm (removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-10}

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
shm=$(mktemp -d /dev/shm/narv-tarnovek.XXXXXX)
trap 'rm -rf "$shm"' EXIT

now() { date +%s.%N; }
# best TIMES: the smallest of the numbers given
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
# median and slowest TIMES
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
slowest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
met() { [ "$(echo "$1" | bc -l)" = 1 ] && echo met || echo "NOT met"; }

if [ $# -ge 2 ]; then sizes=("$@"); else sizes=(2000 20000 10000 49997); fi
printf '%-16s %-6s %8s %9s %8s %8s %8s %8s %8s %8s %9s\n' alignment place "file MB" tarnovek cp \
    "cp+sync" esl "peak MB" "tarn/cp" tarn/esl mem/file
verdicts=()
while [ ${#sizes[@]} -ge 2 ]; do
    n=${sizes[0]} len=${sizes[1]}
    sizes=("${sizes[@]:2}")
    src=$out/${n}x$len
    mkdir -p "$src"
    [ -s "$src/source.ali" ] || "$out/gen_ali" "$n" "$len" "$src/source.ali" "$src/source.afa"
    size=$(stat -c %s "$src/source.ali")
    for place in disk tmpfs; do
        if [ $place = disk ]; then dir=$src; else dir=$shm/${n}x$len; fi
        mkdir -p "$dir/work"
        [ $place = disk ] || cp "$src/source.ali" "$src/source.afa" "$dir/"
        cat "$dir/source.ali" "$dir/source.afa" >/dev/null
        t_tarn=() t_cp=() t_cps=() t_esl=() peak=0
        for ((r = 0; r < runs; r++)); do
            # tarnovek's batch run on a fresh copy (its backup not there yet)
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

            # cp, started the same way, and cp with the flush of its copy
            rm -f "$dir/work/"*
            sync
            t0=$(now)
            (cd "$dir/work" && /usr/bin/time -f %M -o "$dir/mem.cp" cp "$dir/source.ali" copy.ali)
            t1=$(now)
            sync "$dir/work/copy.ali"
            t2=$(now)
            t_cp+=("$(echo "$t1 - $t0" | bc -l)")
            t_cps+=("$(echo "$t2 - $t0" | bc -l)")

            # esl-reformat removing the all-gap columns
            rm -f "$dir/work/"*
            sync
            t0=$(now)
            "$esl" --mingap --informat afa -o "$dir/work/out.afa" afa "$dir/source.afa"
            t1=$(now)
            t_esl+=("$(echo "$t1 - $t0" | bc -l)")
        done
        rm -rf "$dir/work"
        [ $place = disk ] || rm -f "$dir/source.ali" "$dir/source.afa"
        bt=$(best "${t_tarn[@]}") bc=$(best "${t_cp[@]}") bs=$(best "${t_cps[@]}") be=$(best "${t_esl[@]}")
        mem=$(echo "$peak * 1024 / $size" | bc -l)
        printf '%-16s %-6s %8.1f %9.3f %8.3f %8.3f %8.3f %8.1f %8.2f %8.2f %9.2f\n' "${n}x$len" $place \
            "$(echo "$size / 1048576" | bc -l)" "$bt" "$bc" "$bs" "$be" "$(echo "$peak / 1024" | bc -l)" \
            "$(ratio "$bt" "$bc")" "$(ratio "$bt" "$be")" "$mem"
        sed 's/^/    tarnovek: /' "$dir/tarnovek.err"
        if [ $place = tmpfs ]; then
            v="${n}x$len in memory:"
            if [ "$n" = 2000 ] && [ "$len" = 20000 ]; then
                md=$(median "${t_tarn[@]}") sl=$(slowest "${t_tarn[@]}")
                v+=" tarn/cp $(ratio "$bt" "$bc") <= 2.0 $(met "$bt <= 2.0 * $bc");"
                v+=" slowest/median $(ratio "$sl" "$md") <= 1.3 $(met "$sl <= 1.3 * $md");"
                v+=" tarn/esl $(ratio "$bt" "$be") <= 0.2 $(met "$bt <= 0.2 * $be");"
            fi
            v+=" mem/file $(printf '%.2f' "$mem") <= 1.1 $(met "$mem <= 1.1")"
            if [ "$n" = 10000 ] && [ "$len" = 49997 ]; then
                v+="; tarn/cp $(ratio "$bt" "$bc") <= 2.5 $(met "$bt <= 2.5 * $bc")"
                v+="; $(printf '%.3f' "$bt") s < 1 s $(met "$bt < 1")"
            fi
            verdicts+=("$v")
        fi
    done
done
# A small alignment (38 x 420, 16 KB), one process a file, where the start
# and the file work are all of the time: tarnovek, esl-reformat and cp each
# make one new file from it, in turn, round after round (bench/interleave.cpp),
# each after the same preparation (a fresh copy of the alignment, no backup,
# no output of the others), which leaves the same caches to each.
g++ -O2 -std=c++17 -o "$out/interleave" bench/interleave.cpp
small_rounds=${SMALL_ROUNDS:-1000}
for place in disk tmpfs; do
    if [ $place = disk ]; then dir=$out/small; else dir=$shm/small; fi
    rm -rf "$dir" && mkdir -p "$dir"
    (
        cd "$dir"
        "$root/bench/small_ali.sh"
        prepare="cp small.ali data.ali; rm -f data.bak out.afa copy.ali"
        printf '%s\t%s\t%s\n' tarnovek "$prepare" "$tarnovek data.ali" esl-reformat "$prepare" \
            "$esl --mingap -o out.afa afa small.afa" cp "$prepare" "cp small.ali copy.ali" >commands.txt
        NARV=$dir NARVEXE=$dir "$out/interleave" "$small_rounds" 50 commands.txt >times.txt
    )
    mean() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' "$dir/times.txt"; }
    t=$(mean tarnovek) e=$(mean esl-reformat) c=$(mean cp)
    printf '38x420 (16 KB), %-6s tarnovek %.3f ms, esl-reformat %.3f ms, cp %.3f ms: tarn/esl %s, tarn/cp %s\n' \
        $place "$t" "$e" "$c" "$(ratio "$t" "$e")" "$(ratio "$t" "$c")"
    if [ $place = tmpfs ]; then
        verdicts+=("38x420 in memory, one process a file: tarn/esl $(ratio "$t" "$e") <= 0.9 $(met "$t <= 0.9 * $e");"\
" tarn/cp $(ratio "$t" "$c") <= 0.7 $(met "$t <= 0.7 * $c")")
    fi
done

echo "goals:"
printf '  %s\n' "${verdicts[@]}"
