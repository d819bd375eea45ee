#!/usr/bin/env bash
# Benchmark of kestrovane's tree conversion (not a test: it prints figures).
#
#   bench/kestrovane.sh
#
# 1. 1,000 trees of 1,000 species each (one tree per line, PhyML-like, with
#    numbered identifiers): kestrovane against the file work it must do anyway
#    (reading the tree file twice, writing the 1,000 outputs; goal <= 2x) and
#    against the same renaming made with Bio.Phylo (goal <= 3% of its time).
# 2. One tree of 10,000 species on a single line of several million characters.
# Work files go to bench/out/ (ignored by git).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Benchmark-only tool: Debian's Biopython, used through the system python.
if ! /usr/bin/python3 -c 'import Bio.Phylo' 2>/dev/null; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-biopython
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kestrovane >/dev/null
out=$root/bench/out
mkdir -p "$out"
g++ -O2 -std=c++17 -o "$out/gen_trees" bench/gen_trees.cpp
g++ -O2 -std=c++17 -o "$out/fileops" bench/fileops.cpp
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
# best of three runs of a command, in seconds
best3() {
  local best=
  for _ in 1 2 3; do
    local t0 t1 d
    t0=$(now); "$@" >/dev/null; t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then best=$d; fi
  done
  printf '%.4f' "$best"
}

run=$out/many
rm -rf "$run"; mkdir -p "$run"; cd "$run"
"$out/gen_trees" 1000 1000 data
echo "tree file: $(stat -c %s data.tre) bytes, 1000 trees of 1000 species"
"$kv" data.tre
echo "outputs: $(ls data*.arb | wc -l) files, $(cat data*.arb | wc -c) bytes"
# Alternate runs, each after a sync, so that both meet the same disk state;
# the best of five of each.
t_conv= t_files=
for _ in 1 2 3 4 5; do
  sync; t_conv=$(least "$t_conv" "$(best1 "$kv" data.tre)")
  sync; t_files=$(least "$t_files" "$("$out/fileops" data.tre data*.arb)")
done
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
printf 'kestrovane:            %8.4f s\n' "$t_conv"
printf 'file operations alone: %8.4f s   ratio %.2f (goal <= 2)\n' "$t_files" "$(echo "$t_conv / $t_files" | bc -l)"
printf 'Bio.Phylo renaming:    %8.4f s   kestrovane at %.2f%% of it (goal <= 3%%)\n' "$t_bio" \
  "$(echo "100 * $t_conv / $t_bio" | bc -l)"
echo "against Bio.Phylo's outputs: $same"

run=$out/big
rm -rf "$run"; mkdir -p "$run"; cd "$run"
"$out/gen_trees" 10000 1 big 150
echo "one tree of 10000 species on one line of $(stat -c %s big.tre) bytes"
printf 'kestrovane:            %8.4f s\n' "$(best3 "$kv" big.tre)"
