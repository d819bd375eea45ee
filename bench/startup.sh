#!/usr/bin/env bash
# Start-up of the batch runs on small data, where it is most of the time:
# in one measure (bench/interleave.cpp: one run of each command in turn,
# round after round, after 50 warm-up rounds; the mean of many runs)
#   - tarnovek --version: the start-up alone (no file touched),
#   - tarnovek on a 38 x 420 protein alignment (a fresh copy every run, no
#     backup yet), and again with the backup of a previous run to replace
#     (the file system's freeing of the old backup's blocks costs about as
#     much as the whole run of cp),
#   - esl-reformat --mingap (Debian's infernal) on the same alignment in
#     aligned FASTA,
#   - the same run with its flushes to disk skipped (bench/noflush.c,
#     preloaded): the program's own work apart from the disk's latency,
#     which esl-reformat and cp do not wait for,
#   - tarnovek on the same alignment in a folder of 10,000 other files (a
#     run must not list the folder),
#   - cp copying the alignment,
#   - kestrovane on the 17-species PhyML tree of examples/trees/insects.tre,
#   - cp copying that tree,
# then the ratios against the goals: tarnovek no slower than esl-reformat and
# within 1.5 x cp, kestrovane within 1.5 x cp. Also the shared libraries that
# each program loads. The whole measure is made twice: on the disk, and in
# memory (tmpfs), where a flush to the disk costs nothing, so that the
# programs, which flush what they write before they say it is done, meet
# esl-reformat and cp, which do not, on equal terms; the ratios of both
# stand side by side.
#
#   bench/startup.sh          RUNS (default 1000) runs of each command
# Work files go to bench/out/startup/ (not kept in git) and to a folder of
# /dev/shm (removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-1000}

scripts/deps infernal bc
esl=$(command -v esl-reformat || true)
[ -n "$esl" ] || esl=$(dpkg -L infernal | grep '/esl-reformat$' | head -n 1)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarnovek kestrovane >/dev/null
disk=$root/bench/out/startup
shm=$(mktemp -d /dev/shm/narv-startup.XXXXXX)
trap 'rm -rf "$shm"' EXIT
rm -rf "$disk"
mkdir -p "$disk"
g++ -O2 -std=c++17 -o "$disk/interleave" bench/interleave.cpp
gcc -O2 -shared -fPIC -o "$disk/noflush.so" bench/noflush.c

for p in tarnovek kestrovane; do
    echo "$p loads: $(ldd "$root/build/bin/$p" | awk '{ print $1 }' | grep -v vdso | tr '\n' ' ')"
done
echo "cp loads: $(ldd "$(command -v cp)" | awk '{ print $1 }' | grep -v vdso | tr '\n' ' ')"

# measure TITLE FOLDER: the whole measure in FOLDER, under the heading TITLE;
# its times in FOLDER/times.txt. (The body is not indented: it holds a here
# document, whose lines must stay as they are.)
measure() {
local out=$2
echo
echo "== $1"
mkdir -p "$out"
cd "$out"
"$root/bench/small_ali.sh"
mkdir crowded
(cd crowded && seq -f 'other%05g.ali' 1 10000 | xargs touch)
cp "$root/examples/trees/insects.tre" "$root/examples/trees/insects.nbs" .
export NARV=$out NARVEXE=$out

tab=$(printf '\t')
cat >commands.txt <<EOF
tarnovek --version${tab}${tab}$root/build/bin/tarnovek --version
tarnovek small.ali${tab}cp small.ali data.ali; rm -f data.bak${tab}$root/build/bin/tarnovek data.ali
tarnovek again${tab}cp small.ali data.ali${tab}$root/build/bin/tarnovek data.ali
tarnovek, no flush${tab}cp small.ali data.ali; rm -f data.bak${tab}LD_PRELOAD=$disk/noflush.so $root/build/bin/tarnovek data.ali
kestrovane, no flush${tab}${tab}LD_PRELOAD=$disk/noflush.so $root/build/bin/kestrovane insects.tre
tarnovek crowded folder${tab}cp small.ali crowded/data.ali; rm -f crowded/data.bak${tab}$root/build/bin/tarnovek crowded/data.ali
esl-reformat --mingap${tab}${tab}$esl --mingap -o out.afa afa small.afa
cp small.ali${tab}${tab}cp small.ali copy.ali
kestrovane insects.tre${tab}${tab}$root/build/bin/kestrovane insects.tre
cp insects.tre${tab}${tab}cp insects.tre copy.tre
EOF
"$disk/interleave" "$runs" 50 commands.txt >times.txt

printf '%-24s %9s %8s %9s %8s\n' command "mean ms" "sd ms" "median" "least"
awk -F'\t' '{ printf "%-24s %9.2f %8.2f %9.2f %8.2f\n", $1, $2, $3, $4, $5 }' times.txt
cd "$root"
}

measure "on the disk" "$disk/work"
measure "in memory (tmpfs)" "$shm"

mean() { awk -F'\t' -v n="$2" '$1 == n { print $2 }' "$1/times.txt"; }
ratio() { printf '%.2f' "$(echo "$(mean "$1" "$2") / $(mean "$1" "$3")" | bc -l)"; }
echo
printf '%-36s %6s %6s\n' "" disk tmpfs
printf '%-36s %6s %6s   (goal <= 1)\n' "tarnovek / esl-reformat" "$(ratio "$disk/work" "tarnovek small.ali" "esl-reformat --mingap")" \
    "$(ratio "$shm" "tarnovek small.ali" "esl-reformat --mingap")"
printf '%-36s %6s %6s   (goal <= 1.5)\n' "tarnovek / cp" "$(ratio "$disk/work" "tarnovek small.ali" "cp small.ali")" \
    "$(ratio "$shm" "tarnovek small.ali" "cp small.ali")"
printf '%-36s %6s %6s   (goal <= 1.5)\n' "kestrovane / cp" "$(ratio "$disk/work" "kestrovane insects.tre" "cp insects.tre")" \
    "$(ratio "$shm" "kestrovane insects.tre" "cp insects.tre")"
printf '%-36s %6s %6s\n' "tarnovek without its flushes / esl" "$(ratio "$disk/work" "tarnovek, no flush" "esl-reformat --mingap")" \
    "$(ratio "$shm" "tarnovek, no flush" "esl-reformat --mingap")"
printf '%-36s %6s %6s\n' "tarnovek without its flushes / cp" "$(ratio "$disk/work" "tarnovek, no flush" "cp small.ali")" \
    "$(ratio "$shm" "tarnovek, no flush" "cp small.ali")"
