#!/usr/bin/env bash
# Times the batch runs of both programs on many small files named in one
# call (each file in a process of its own, forked by the program) against a
# shell loop that starts the program once per file, and against the work of
# the files alone (the same files in one call each, summed by the loop). In
# memory (/dev/shm), so that the flushes to the disk do not hide the cost of
# the processes. Prints the time per file of each, and that of the processes
# alone (one call on names of no file: a fork, a message and an exit each).
#
#   bench/batch.sh          1,000 alignments of 20 x 200 and 1,000 trees of 20 leaves
#   bench/batch.sh N        N of each
# Each timing is the best of RUNS (default 3) runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}
n=${1:-1000}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarnovek kestrovane >/dev/null
tarnovek=$root/build/bin/tarnovek
kestrovane=$root/build/bin/kestrovane
shm=$(mktemp -d /dev/shm/narv-batch.XXXXXX)
trap 'rm -rf "$shm"' EXIT
mkdir -p "$shm/env/narvexe" "$shm/env/narv/data" "$shm/env/seq" "$shm/src" "$shm/work"
export NARV=$shm/env NARVEXE=$shm/env

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
per_file() { printf '%.3f' "$(echo "$1 * 1000 / $n" | bc -l)"; }

# The inputs: alignments of 20 sequences of 200 characters with all-gap
# columns, and trees of 20 leaves with their species lists.
seqs=""
leaves=""
list="#Here is the list of the 20 species used:"
for i in $(seq 1 20); do
    row=$(printf 'ACGT-%.0s' $(seq 1 40))
    seqs+=">s$i"$'\n'"$row"$'\n'
    leaves+="${leaves:+,}Species_$i:0.1"
    list+=$'\n'"Species_$i"
done
for i in $(seq 1 "$n"); do
    printf '#m\n#d\n%s' "$seqs" > "$shm/src/a$i.ali"
    printf '(%s);\n' "$leaves" > "$shm/src/t$i.tre"
    printf '%s\n' "$list" > "$shm/src/t$i.nbs"
done

# time_run WHAT COMMAND...: the best of the runs, each on fresh copies.
time_run() {
    local times=() t0 t1
    for _ in $(seq 1 "$runs"); do
        rm -rf "$shm/work" && cp -r "$shm/src" "$shm/work"
        t0=$(now)
        (cd "$shm/work" && "$@") >/dev/null 2>&1
        t1=$(now)
        times+=("$(echo "$t1 - $t0" | bc -l)")
    done
    best "${times[@]}"
}

loop_tarnovek() { for f in a*.ali; do "$tarnovek" "$f"; done; }
loop_kestrovane() { for f in t*.tre; do "$kestrovane" "$f"; done; }
one_call_tarnovek() { "$tarnovek" a*.ali; }
one_call_kestrovane() { "$kestrovane" t*.tre; }
# The processes alone: names of no file, each child ending at once.
one_call_missing() { "$tarnovek" $(seq -f 'none%g.ali' 1 "$n"); }

for program in tarnovek kestrovane; do
    one=$(time_run one_call_$program)
    loop=$(time_run loop_$program)
    echo "$program, $n files: one call $(per_file "$one") ms a file ($one s), a start per file" \
        "$(per_file "$loop") ms a file ($loop s): the call saves $(per_file "$(echo "$loop - $one" | bc -l)") ms a file"
done
missing=$(time_run one_call_missing)
echo "tarnovek, $n names of no file in one call: $(per_file "$missing") ms a name (the fork, the message, the exit)"
