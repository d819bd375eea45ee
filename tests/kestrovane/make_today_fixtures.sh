#!/usr/bin/env bash
# Regenerates the fixtures of kestrovane's tests on the tree programs of
# today, which keep the full species names: IQ-TREE 2 (ultrafast bootstrap),
# FastTree, RAxML (rapid bootstrap, supports on the best tree, as labels and
# in brackets), PhyML
# (SH-like supports) and MrBayes (NEXUS: the consensus tree and the sampled
# trees of a short run), all Debian packages:
#
#   apt-get install iqtree fasttree raxml phyml mrbayes python3-biopython
#   tests/kestrovane/make_today_fixtures.sh   (writes tests/kestrovane/fixtures/today/)
#
# The alignment is the 18S example of the suite (examples/seq/rrn18s.ali,
# 19 species; Drosophila_melanogaster and Drosophila_simulans share their
# first 10 characters). The tests only read the committed results; the
# expected conversions in today/expected/ are made here with Bio.Phylo
# through check_today.py, independently of kestrovane.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$here/fixtures/today
for p in iqtree2 fasttree raxmlHPC /usr/lib/phyml/bin/phyml mb; do
  command -v "$p" >/dev/null || { echo "missing $p (apt-get install iqtree fasttree raxml phyml mrbayes)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The alignment in FASTA, relaxed PHYLIP and NEXUS, and its species list.
/usr/bin/python3 - "$root/examples/seq/rrn18s.ali" <<'PY'
import sys
names, seqs, cur = [], {}, None
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if line.startswith("#"):
        continue
    if line.startswith(">"):
        cur = line[1:].strip()
        names.append(cur)
        seqs[cur] = ""
    elif cur:
        seqs[cur] += line.strip().upper()
width = len(seqs[names[0]])
with open("aln.fa", "w") as f:
    for n in names:
        f.write(">%s\n%s\n" % (n, seqs[n]))
with open("aln.phy", "w") as f:
    f.write("%d %d\n" % (len(names), width))
    for n in names:
        f.write("%s  %s\n" % (n, seqs[n]))
with open("aln.nex", "w") as f:
    f.write("#NEXUS\nbegin data;\n  dimensions ntax=%d nchar=%d;\n" % (len(names), width))
    f.write("  format datatype=dna gap=- missing=?;\n  matrix\n")
    for n in names:
        f.write("  %s  %s\n" % (n, seqs[n]))
    f.write("  ;\nend;\n")
    f.write("begin mrbayes;\n  set autoclose=yes nowarn=yes seed=17 swapseed=17;\n"
            "  lset nst=2 rates=gamma;\n"
            "  mcmc ngen=2000 samplefreq=200 printfreq=1000 diagnfreq=1000 nruns=1 nchains=2;\n"
            "  sumt burnin=2;\nend;\n")
with open("rrn18s.nbs", "w") as f:
    f.write("#18S ribosomal RNA, V4 region (examples/seq/rrn18s.ali)\n")
    f.write("#Here is the list of the %d species used:\n" % len(names))
    for n in names:
        f.write(n + "\n")
PY

iqtree2 -s aln.fa -m GTR+G -B 1000 --seed 17 -T 1 --prefix iq >/dev/null
fasttree -nt -gtr -quiet aln.fa >fasttree.tre 2>/dev/null
raxmlHPC -f a -m GTRGAMMA -p 17 -x 17 -N 20 -s aln.phy -n rx >/dev/null
/usr/lib/phyml/bin/phyml -i aln.phy -d nt -m HKY85 -b -4 --r_seed 17 --no_memory_check >/dev/null
mb aln.nex >/dev/null

rm -rf "$out"
mkdir -p "$out/expected"
cp rrn18s.nbs "$out/"
cp iq.treefile "$out/iqtree.tre"
cp fasttree.tre "$out/fasttree.tre"
cp RAxML_bipartitions.rx "$out/raxml.tre"
cp RAxML_bipartitionsBranchLabels.rx "$out/raxml_labels.tre" # supports in brackets after the lengths
cp aln.phy_phyml_tree.txt "$out/phyml.tre"
cp aln.nex.con.tre "$out/mrbayes.con.tre"
cp aln.nex.t "$out/mrbayes_run.t"

# Expected conversions, each beside a copy of the list of its own stem.
cd "$out"
for f in iqtree.tre fasttree.tre raxml.tre raxml_labels.tre phyml.tre mrbayes.con.tre mrbayes_run.t; do
  /usr/bin/python3 "$here/check_today.py" write "$f" rrn18s.nbs expected
  # and each expected file read back against its tree, split by split
  stem=${f%%.*}
  for a in expected/"$stem".arb expected/"$stem"_[0-9].arb expected/"$stem"[0-9][0-9].arb; do
    [ -e "$a" ] || continue
    rest=$(basename "$a" .arb)
    rest=${rest#"$stem"}
    rest=${rest#_}
    /usr/bin/python3 "$here/check_today.py" same "$f" "$a" "${rest:-0}"
  done
done
ls -l "$out" "$out/expected"
