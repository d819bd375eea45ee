#!/usr/bin/python3
"""What kestrovane should make of a tree file of today's programs, made
independently of it with Bio.Phylo (Debian's python3-biopython; run it with
/usr/bin/python3).

    check_today.py write TREEFILE LIST OUTDIR
        writes the expected .arb files of TREEFILE, named as kestrovane names
        them (stem.arb for one tree; stem_0.arb ... stem10.arb ... for several)
    check_today.py same TREEFILE ARB [TREE_NUMBER]
        exit status 0 when ARB holds tree TREE_NUMBER (from 0) of TREEFILE:
        same topology, same full names on the same leaves, the same lengths
        to five decimals; otherwise says what differs

TREEFILE is Newick (IQ-TREE, FastTree, RAxML, PhyML) or NEXUS (MrBayes,
BEAST: a TREES block with a translate table and [&...] annotations). The
leaves carry full names; supports and annotations have no place in an .arb
file. Lengths are read as single precision, as kestrovane reads them.
"""
import io
import os
import re
import struct
import sys

from Bio import Phylo


def nexus_trees(raw):
    """The Newick texts of the TREES block, translated to full names."""
    body = re.search(r"(?is)begin\s+trees\s*;(.*?)(?:\bend\s*;|\Z)", raw).group(1)
    names = {}
    tr = re.search(r"(?is)\btranslate\s+(.*?);", body)
    if tr:
        for item in tr.group(1).split(","):
            token, name = item.split()
            names[token] = name.strip("'")
    trees = []
    for m in re.finditer(r"(?ims)^\s*tree\s+\S+\s*=\s*(.*?;)\s*$", body):
        tree = Phylo.read(io.StringIO(m.group(1)), "newick")
        for clade in tree.get_terminals():
            clade.name = names.get(clade.name, clade.name)
        trees.append(tree)
    return trees


def read_trees(path):
    with open(path) as f:
        raw = f.read()
    if raw.lstrip().upper().startswith("#NEXUS"):
        return nexus_trees(raw)
    return list(Phylo.parse(io.StringIO(raw), "newick"))


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def arb_text(tree):
    lengths = any(c.branch_length is not None for c in tree.find_clades() if c is not tree.root)

    def length(clade):
        if not lengths:
            return "1.0"
        return "%.5f" % single(clade.branch_length or 0.0)

    def text(clade, top):
        if clade.is_terminal():
            return clade.name + ":" + length(clade)
        inner = "(" + ",".join(text(c, False) for c in clade.clades) + ")"
        return inner if top else inner + ":" + length(clade)

    return text(tree.root, True) + ";\n"


def list_comments(path):
    comments = []
    with open(path) as f:
        for line in f:
            if line.startswith("#Here is the list of"):
                break
            if line.startswith("#"):
                comments.append(line.rstrip("\n")[:160] + "\n")
    return "".join(comments)


def leaves_and_lengths(tree):
    """The tree as a set of splits (each with its length) and the leaf lengths."""
    leaves = sorted(c.name for c in tree.get_terminals())
    first = leaves[0]
    splits = {}
    for clade in tree.find_clades():
        if clade is tree.root:
            continue
        side = frozenset(c.name for c in clade.get_terminals())
        if first in side:  # unrooted: the side without the first leaf
            side = frozenset(leaves) - side
        key = side if len(side) > 1 else next(iter(side))
        length = "%.5f" % single(clade.branch_length) if clade.branch_length is not None else None
        if key in splits and splits[key] is not None and length is not None:
            # the two branches of a root of degree two make one edge
            length = "%.5f" % (float(splits[key]) + float(length))
        splits[key] = length
    return leaves, splits


def main():
    mode = sys.argv[1]
    if mode == "write":
        tree_file, list_file, out_dir = sys.argv[2:5]
        base = os.path.basename(tree_file)
        stem = base[: base.index(".")]
        header = list_comments(list_file)
        trees = read_trees(tree_file)
        for i, tree in enumerate(trees):
            name = stem + ".arb" if len(trees) == 1 else stem + ("_" if i < 10 else "") + str(i) + ".arb"
            with open(os.path.join(out_dir, name), "w") as f:
                f.write(header + arb_text(tree))
    elif mode == "same":
        tree_file, arb = sys.argv[2:4]
        number = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        want = leaves_and_lengths(read_trees(tree_file)[number])
        with open(arb) as f:
            text = "".join(l for l in f if not l.startswith("#"))
        got = leaves_and_lengths(Phylo.read(io.StringIO(text), "newick"))
        if want[0] != got[0]:
            sys.exit("leaves differ: %s" % sorted(set(want[0]) ^ set(got[0])))
        if want[1] != got[1]:
            differ = [k for k in set(want[1]) | set(got[1]) if want[1].get(k) != got[1].get(k)]
            sys.exit("%d branches differ, such as the one over %s" % (len(differ), sorted([differ[0]] if isinstance(differ[0], str) else differ[0])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
