#!/usr/bin/env bash
# Benchmark of kestrovane's tree conversion (not a test: it prints figures),
# on the disk and in memory (tmpfs, where a flush to the disk costs nothing),
# side by side in one run.
#
#   bench/kestrovane.sh
#
# 1. 1,000 trees of 1,000 species each (one tree per line, PhyML-like, with
#    numbered identifiers), converted over the outputs of an earlier run:
#    - kestrovane on the disk against the same run in memory (goal <= 1.5 x);
#    - in memory, against the I/O floor, the file work any conversion must
#      do: read the tree file, write the same bytes into the 1,000 outputs
#      (goal <= 2 x);
#    - in memory, against the same renaming made with Bio.Phylo (goal <= 0.02 x).
#    Also the runs writing new outputs (none there before); the floor of the
#    safe replacement that kestrovane makes (each output written beside its
#    name, all flushed, then renamed, the folder flushed), over the earlier
#    outputs and onto new ones; and what the first two goals ask together:
#    the disk run within 1.5 x 2 = 3 x the floor in memory, against that
#    replacing floor on the disk, which no conversion keeping its outputs
#    whole can go below.
#    In memory also against cp of the tree file (goal <= 3 x); on the disk,
#    against the replacing floor there, over earlier outputs and onto new
#    ones (the price of durability: goal <= 1.5 x each).
# 2. 10,000 trees of 50 species (small outputs, where the file work is most
#    of the cost), in memory: against split -n l/10000 of the same file into
#    a fresh folder (goal <= 1.5 x), onto new outputs (the same file work as
#    split's) and over earlier ones (beside the replacing floor there), and
#    the system calls of a run (strace -f) for each output (goal <= 6), over
#    earlier outputs and onto new ones.
# 3. One tree of 10,000 species on a single line of several million characters.
# Work files go to bench/out/ (ignored by git) and to a folder of /dev/shm
# (removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Benchmark-only tool: Debian's Biopython, used through the system python.
if ! /usr/bin/python3 -c 'import Bio.Phylo' 2>/dev/null; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-biopython
fi
command -v bc >/dev/null || scripts/deps bc
command -v strace >/dev/null || scripts/deps strace

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kestrovane >/dev/null
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -std=c++17 -o "$out/gen_trees" bench/gen_trees.cpp
g++ -O2 -std=c++17 -o "$out/fileops" bench/fileops.cpp
shm=$(mktemp -d /dev/shm/narv-kestrovane.XXXXXX)
trap 'rm -rf "$shm"' EXIT
export NARV=$out NARVEXE=$out
kv=$root/build/bin/kestrovane

now() { date +%s.%N; }
# the smaller of two times, the first possibly empty
least() {
  if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}
# seconds of one run of a command
best1() {
  local t0 t1
  t0=$(now); "$@" >/dev/null; t1=$(now)
  printf '%.4f' "$(echo "$t1 - $t0" | bc -l)"
}
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
met() { [ "$(echo "$1" | bc -l)" = 1 ] && echo met || echo "NOT met"; }

disk=$out/many
rm -rf "$disk"; mkdir -p "$disk"; cd "$disk"
"$out/gen_trees" 1000 1000 data
mem=$shm/many
mkdir -p "$mem"
cp data.tre data.nbs "$mem/"
echo "tree file: $(stat -c %s data.tre) bytes, 1000 trees of 1000 species"
# The timings: in each place, alternate runs of kestrovane and of the floor,
# each after a sync, so that both meet the same disk state; the best of five.
declare -A t_conv t_floor t_replace
t_floor_new= t_cp=
for place in disk tmpfs; do
  if [ $place = disk ]; then cd "$disk"; else cd "$mem"; fi
  "$kv" data.tre
  c= f= r=
  for _ in 1 2 3 4 5; do
    sync; c=$(least "$c" "$(best1 "$kv" data.tre)")
    sync; f=$(least "$f" "$("$out/fileops" data.tre data*.arb)")
    sync; r=$(least "$r" "$("$out/fileops" --replace --flush data.tre data*.arb)")
    if [ $place = disk ]; then
      t_floor_new=$(least "$t_floor_new" "$("$out/fileops" --new --replace --flush data.tre data*.arb)")
    else
      sync; rm -f copy.tre; t_cp=$(least "$t_cp" "$(best1 cp data.tre copy.tre)")
    fi
  done
  t_conv[$place]=$c t_floor[$place]=$f t_replace[$place]=$r
done
echo "outputs: $(ls data*.arb | wc -l) files, $(cat data*.arb | wc -c) bytes"
# the runs when none of the outputs is there yet
declare -A t_new
for place in disk tmpfs; do
  if [ $place = disk ]; then cd "$disk"; else cd "$mem"; fi
  n=
  for _ in 1 2 3; do
    rm -f data*.arb; sync
    n=$(least "$n" "$(best1 "$kv" data.tre)")
  done
  t_new[$place]=$n
done
# Bio.Phylo's renaming, in memory, once (it takes half a minute)
cd "$mem"
mkdir -p bio
t0=$(now); /usr/bin/python3 "$root/tests/kestrovane/biopython_rename.py" data.tre bio; t1=$(now)
t_bio=$(echo "$t1 - $t0" | bc -l)
# The lengths may differ in their fifth decimal: kestrovane reads them in
# single precision, Bio.Phylo in double. Anything else is a difference.
same=$(/usr/bin/python3 - <<'PY'
import glob, os, re
def parts(path):
    return re.split(r"([,():;\n])", open(path).read())
wrong = lengths = 0
for f in glob.glob("bio/*.arb"):
    a, b = parts(f), parts(os.path.basename(f))
    if len(a) != len(b):
        wrong += 1
        continue
    for x, y in zip(a, b):
        if x != y:
            try:
                if abs(float(x) - float(y)) <= 1.000001e-5:
                    lengths += 1
                    continue
            except ValueError:
                pass
            wrong += 1
            break
print("%d files differ beyond the lengths; %d lengths differ by one in the fifth decimal" % (wrong, lengths))
PY
)
cd "$root"
printf '                                %10s %10s\n' disk tmpfs
printf 'kestrovane, over earlier outputs %10.4f %10.4f s   disk/tmpfs %s (goal <= 1.5: %s)\n' "${t_conv[disk]}" \
  "${t_conv[tmpfs]}" "$(ratio "${t_conv[disk]}" "${t_conv[tmpfs]}")" \
  "$(met "${t_conv[disk]} <= 1.5 * ${t_conv[tmpfs]}")"
printf 'kestrovane, new outputs         %10.4f %10.4f s   disk/tmpfs %s (goal <= 1.5: %s)\n' "${t_new[disk]}" \
  "${t_new[tmpfs]}" "$(ratio "${t_new[disk]}" "${t_new[tmpfs]}")" "$(met "${t_new[disk]} <= 1.5 * ${t_new[tmpfs]}")"
printf 'I/O floor, over earlier outputs %10.4f %10.4f s   tmpfs: kestrovane/floor %s (goal <= 2: %s)\n' \
  "${t_floor[disk]}" "${t_floor[tmpfs]}" "$(ratio "${t_conv[tmpfs]}" "${t_floor[tmpfs]}")" \
  "$(met "${t_conv[tmpfs]} <= 2 * ${t_floor[tmpfs]}")"
printf 'I/O floor, replacing, flushed   %10.4f %10.4f s   tmpfs: kestrovane/this floor %s\n' \
  "${t_replace[disk]}" "${t_replace[tmpfs]}" "$(ratio "${t_conv[tmpfs]}" "${t_replace[tmpfs]}")"
printf '  the same, onto new outputs    %10.4f\n' "$t_floor_new"
printf 'Bio.Phylo renaming                         %10.4f s   tmpfs: kestrovane/Bio.Phylo %s (goal <= 0.02: %s)\n' \
  "$t_bio" "$(ratio "${t_conv[tmpfs]}" "$t_bio")" "$(met "${t_conv[tmpfs]} <= 0.02 * $t_bio")"
# The first two goals together: disk <= 1.5 x tmpfs <= 3 x the floor in
# memory. A conversion that keeps every output whole at every moment does
# at least the file work of the replacing floor on the disk.
allowed=$(echo "3 * ${t_floor[tmpfs]}" | bc -l)
within() {
  [ "$(echo "$1 <= $allowed" | bc -l)" = 1 ] && echo "within it" ||
    echo "beyond it: no conversion that keeps its outputs whole can meet both"
}
printf 'the disk/tmpfs and floor goals together allow the disk run 3 x the floor in memory: %.4f s\n' "$allowed"
printf '  the replacing floor on the disk, over earlier outputs, %.4f s, is %s\n' "${t_replace[disk]}" \
  "$(within "${t_replace[disk]}")"
printf '  the replacing floor on the disk, onto new outputs, %.4f s, is %s\n' "$t_floor_new" "$(within "$t_floor_new")"
echo "against Bio.Phylo's outputs: $same"
printf 'kestrovane/cp, tmpfs                         %s (goal <= 3: %s)\n' "$(ratio "${t_conv[tmpfs]}" "$t_cp")" \
  "$(met "${t_conv[tmpfs]} <= 3 * $t_cp")"
printf 'kestrovane/replacing floor, disk, over earlier outputs %s (goal <= 1.5: %s)\n' \
  "$(ratio "${t_conv[disk]}" "${t_replace[disk]}")" "$(met "${t_conv[disk]} <= 1.5 * ${t_replace[disk]}")"
printf 'kestrovane/replacing floor, disk, onto new outputs    %s (goal <= 1.5: %s)\n' \
  "$(ratio "${t_new[disk]}" "$t_floor_new")" "$(met "${t_new[disk]} <= 1.5 * $t_floor_new")"

# 10,000 trees of 50 species in memory: against split, and the system calls
small=$shm/small
rm -rf "$small"; mkdir -p "$small/run"; cd "$small/run"
"$out/gen_trees" 50 10000 data
"$kv" data.tre
k= s= kn= r=
for _ in 1 2 3 4 5; do
  k=$(least "$k" "$(best1 "$kv" data.tre)")
  r=$(least "$r" "$("$out/fileops" --replace data.tre data*.arb)")
  rm -rf "$small/split"; mkdir "$small/split"
  s=$(least "$s" "$(cd "$small/split" && best1 split -n l/10000 "$small/run/data.tre")")
  rm -f data*.arb
  kn=$(least "$kn" "$(best1 "$kv" data.tre)")
done
calls() { strace -f -c -o "$small/strace" "$kv" data.tre >/dev/null 2>&1; awk '$NF == "total" { print $4 }' "$small/strace"; }
c_over=$(calls)
rm -f data*.arb
c_new=$(calls)
echo "10000 trees of 50 species: $(stat -c %s data.tre) bytes"
# split makes new files in an empty folder: kestrovane onto new outputs is
# the same work. Over earlier outputs, each output is also written beside its
# name and renamed over the earlier one, which the system then frees: the
# replacing floor (fileops --replace, no flush) shows what that alone costs.
printf 'kestrovane onto new outputs %.4f s, split -n l/10000 %.4f s, tmpfs: kestrovane/split %s (goal <= 1.5: %s)\n' \
  "$kn" "$s" "$(ratio "$kn" "$s")" "$(met "$kn <= 1.5 * $s")"
printf 'kestrovane over earlier outputs %.4f s, kestrovane/split %s (goal <= 1.5: %s); the replacing floor alone %.4f s, %s x split, kestrovane/that floor %s\n' \
  "$k" "$(ratio "$k" "$s")" "$(met "$k <= 1.5 * $s")" "$r" "$(ratio "$r" "$s")" "$(ratio "$k" "$r")"
per_over=$(printf '%.2f' "$(echo "$c_over / 10000" | bc -l)")
per_new=$(printf '%.2f' "$(echo "$c_new / 10000" | bc -l)")
printf 'system calls for each output, over earlier outputs %s (goal <= 6: %s), onto new outputs %s (goal <= 6: %s)\n' \
  "$per_over" "$(met "$per_over <= 6")" "$per_new" "$(met "$per_new <= 6")"
cd "$root"

for place in disk tmpfs; do
  if [ $place = disk ]; then run=$out/big; else run=$shm/big; fi
  rm -rf "$run"; mkdir -p "$run"; cd "$run"
  "$out/gen_trees" 10000 1 big 150
  "$kv" big.tre
  b=
  for _ in 1 2 3; do sync; b=$(least "$b" "$(best1 "$kv" big.tre)"); done
  printf 'one tree of 10000 species on one line of %d bytes, %-5s %8.4f s\n' "$(stat -c %s big.tre)" $place "$b"
done
