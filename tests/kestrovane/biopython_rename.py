#!/usr/bin/python3
"""The renaming that kestrovane does to a tree file, made with Bio.Phylo.

    biopython_rename.py TREEFILE OUTDIR

Reads the species list beside TREEFILE (stem.nbs), rebuilds the 10-character
identifiers, and writes each tree with full leaf names, no inner labels and
lengths in "%.5f" (or "1.0" for a tree without lengths) to OUTDIR, named as
kestrovane names its files. Serves as an independent maker of the expected
outputs of the test fixtures and as the comparison of the benchmark.
Needs Debian's python3-biopython (run it with /usr/bin/python3).
"""
import io
import os
import re
import sys

from Bio import Phylo


def short_ids(names):
    """The identifiers: names cut to 10 characters, repeats numbered."""
    seen, ids = {}, []
    for name in names:
        base = name[:10]
        k = seen.get(base, 0)
        seen[base] = k + 1
        ident = base
        if 1 <= k <= 100:
            n = str(k - 1)
            at = 10 - len(n)
            if len(base) >= at:
                ident = base[:at] + n
        ids.append(ident)
    return ids


def read_list(path):
    comments, names = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("#Here is the list of"):
                count = int(line.split()[6])
                break
            if line.startswith("#"):
                comments.append(line.rstrip("\n")[:160])
        for line in f:
            names.extend(line.split())
    return comments, names[:count]


def main():
    tree_file, out_dir = sys.argv[1], sys.argv[2]
    base = os.path.basename(tree_file)
    stem = base[: base.index(".")]
    comments, names = read_list(os.path.join(os.path.dirname(tree_file), stem + ".nbs"))
    full = {}
    for ident, name in zip(short_ids(names), names):
        full.setdefault(ident, name)
    with open(tree_file) as f:
        raw = f.read()
    leading = re.findall(r"(?m)^\[([^\]]*)\]", raw)
    trees = list(Phylo.parse(io.StringIO(raw), "newick"))
    for i, tree in enumerate(trees):
        lengths = any(c.branch_length is not None for c in tree.find_clades())
        for clade in tree.find_clades():
            clade.confidence = None
            if clade.is_terminal():
                clade.name = full[clade.name]
            else:
                clade.name = None
            if not lengths and clade is not tree.root:
                clade.branch_length = 1.0
        root_length = tree.root.branch_length is not None
        tree.root.comment = None
        text = io.StringIO()
        Phylo.write(tree, text, "newick", format_branch_length="%1.5f" if lengths else "%1.1f")
        newick = text.getvalue()
        if not root_length:  # the writer gives the root a length of its own
            newick = re.sub(r":[-0-9.]+;\s*$", ";\n", newick)
        header = "".join(c + "\n" for c in comments)
        if len(leading) == len(trees):
            header += "#" + leading[i] + "\n"
        if len(trees) == 1:
            name = stem + ".arb"
        else:
            name = stem + ("_" if i < 10 else "") + str(i) + ".arb"
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(header + newick)


if __name__ == "__main__":
    main()
