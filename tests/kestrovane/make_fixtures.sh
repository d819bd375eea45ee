#!/usr/bin/env bash
# Regenerates the small fixtures of the kestrovane tests from real runs of the
# outside phylogeny programs (Debian packages phylip, phyml, tree-puzzle), and
# the expected conversions in fixtures/expected/ with Bio.Phylo
# (python3-biopython) through biopython_rename.py.
# The tests themselves only read the committed results in fixtures/.
#
#   tests/kestrovane/make_fixtures.sh      (writes tests/kestrovane/fixtures/)
#
# The species names are long and 13 of them share their first 10 characters,
# so the alignments carry numbered identifiers, two-digit ones included.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export HERE=$here
out=$here/fixtures
phy=/usr/lib/phylip/bin
for p in "$phy/dnapars" phyml tree-puzzle; do
  command -v "$p" >/dev/null || { echo "missing $p (apt-get install phylip phyml tree-puzzle)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

# Alignments (DNA and protein) simulated along a random tree, in PHYLIP's
# format with the 10-character identifiers, and the species list beside them.
/usr/bin/python3 - <<'PY'
import random
random.seed(20041025)
names = [
    "Drosophila_melanogaster", "Drosophila_simulans", "Drosophila_sechellia",
    "Drosophila_mauritiana", "Drosophila_yakuba", "Drosophila_erecta",
    "Drosophila_ananassae", "Drosophila_pseudoobscura", "Drosophila_persimilis",
    "Drosophila_willistoni", "Drosophila_mojavensis", "Drosophila_virilis",
    "Drosophila_grimshawi", "Anopheles_gambiae", "Aedes_aegypti",
    "Musca_domestica", "Tribolium",
]
def short_ids(names):
    seen, ids = {}, []
    for n in names:
        base = n[:10]
        k = seen.get(base, 0)
        seen[base] = k + 1
        ident = base
        if k >= 1:
            m = k - 1
            slot = list(base.ljust(10, "\0"))
            if m <= 9:
                slot[9] = str(m); ident = "".join(slot[:10])
            else:
                slot[8:10] = list(str(m)); ident = "".join(slot[:10])
            ident = ident.split("\0")[0]
        ids.append(ident)
    return ids
ids = short_ids(names)

def evolve(alpha, length, rate):
    # a random binary tree over the species, sequences mutated down it
    order = list(range(len(names)))
    random.shuffle(order)
    root = [random.choice(alpha) for _ in range(length)]
    seqs = {}
    def walk(group, seq):
        if len(group) == 1:
            seqs[group[0]] = seq; return
        cut = random.randint(1, len(group) - 1)
        for part in (group[:cut], group[cut:]):
            child = [random.choice(alpha) if random.random() < rate else c for c in seq]
            walk(part, child)
    walk(order, root)
    return [ "".join(seqs[i]) for i in range(len(names)) ]

def write_phylip(path, seqs, sep=""):
    with open(path, "w") as f:
        f.write(" %d %d\n" % (len(names), len(seqs[0])))
        for i, s in enumerate(seqs):
            f.write(ids[i].ljust(10) + sep + s + "\n")

dna = evolve("ACGT", 120, 0.08)
write_phylip("dna.phy", dna)
write_phylip("phyml.phy", dna, "  ")  # phyml takes names up to a blank
write_phylip("prot.phy", evolve("ACDEFGHIKLMNPQRSTVWY", 60, 0.12))
# a dozen sites only: parsimony ties, so dnapars writes many trees with weights
rnd = random.Random(3)
root = [rnd.choice("ACGT") for _ in range(12)]
write_phylip("short.phy", ["".join(rnd.choice("ACGT") if rnd.random() < 0.2 else c for c in root)
                           for _ in names])
with open("taxa.nbs", "w") as f:
    f.write("#Insects of the test alignment\n")
    f.write("#Made by make_fixtures.sh\n")
    f.write("#Here is the list of the %d species used:\n" % len(names))
    for n in names:
        f.write(n + "\n")
PY

run_phylip() { # program, answers: runs in a clean folder with infile present
  rm -f outfile outtree
  printf "$2" | "$phy/$1" >/dev/null 2>&1
}

# dnapars: one tree with lengths, then many equally parsimonious trees
# written with [weight] comments
cp dna.phy infile
run_phylip dnapars 'Y\n'
cp outtree "$out/dnapars.tre"
cp short.phy infile
run_phylip dnapars 'Y\n'
cp outtree "$out/dnapars_ties.tre"

# dnadist + neighbor: one tree with lengths
cp dna.phy infile
run_phylip dnadist 'Y\n'
mv outfile infile
run_phylip neighbor 'Y\n'
cp outtree "$out/neighbor.tre"

# seqboot + dnapars on each replicate + consense: a consensus listing
cp dna.phy infile
run_phylip seqboot 'R\n10\nY\n13\n'
mv outfile infile
run_phylip dnapars 'M\nD\n10\n15\n1\nY\n'
mv outtree intree
rm -f infile
run_phylip consense 'Y\n'
cp outfile "$out/consense.out"
cp outtree "$out/consense.tre"
rm -f intree

# protpars on the protein alignment
cp prot.phy infile
run_phylip protpars 'Y\n'
cp outtree "$out/protpars.tre"

# phyml: lengths and SH-like support values after the closing brackets
/usr/lib/phyml/bin/phyml -i phyml.phy -d nt -m HKY85 --r_seed 7 >/dev/null 2>&1
cp phyml.phy_phyml_tree.txt "$out/phyml.tre"

# tree-puzzle: lengths and support values
cp dna.phy puzzle.phy
printf 'y\n' | tree-puzzle puzzle.phy >/dev/null 2>&1
cp puzzle.phy.tree "$out/puzzle.tre"

cp taxa.nbs "$out/taxa.nbs"

# Expected conversions, made independently of kestrovane: the trees renamed
# with Bio.Phylo, the consensus sets reordered by a few lines of Python.
rm -rf "$out/expected"
mkdir -p "$out/expected"
for t in "$out"/*.tre; do
  cp taxa.nbs "$(basename "${t%.tre}").nbs"
  cp "$t" .
  /usr/bin/python3 "$here/biopython_rename.py" "$(basename "$t")" "$out/expected"
done
cp taxa.nbs consense.nbs
/usr/bin/python3 - "$out/consense.out" "$out/expected/consense.grp" <<'PY'
import sys
sys.path.insert(0, "%s" % __import__("os").environ["HERE"])
from biopython_rename import read_list, short_ids
comments, names = read_list("taxa.nbs")
ids = short_ids(names)
lines = open(sys.argv[1]).read().split("\n")
at = next(i for i, l in enumerate(lines) if "Species in order:" in l) + 2
order = []
while len(order) < len(names):
    l = lines[at]; at += 1
    if "." in l:
        listed = l[l.index(".") + 2:][:11]
        padded = listed.replace(" ", "_").ljust(10, "_")
        order.append(ids.index(padded if padded in ids else listed.rstrip()))
with open(sys.argv[2], "w") as out:
    for l in lines[at:]:
        if "." in l and "*" in l:
            marks = [(i, c) for i, c in enumerate(l) if c in ".*"][:len(names)]
            row = ["."] * len(names)
            for k, (_, c) in enumerate(marks):
                row[order[k]] = c
            out.write("".join(row) + l[marks[-1][0] + 1:] + "\n")
PY
ls -l "$out" "$out/expected" | head -20
