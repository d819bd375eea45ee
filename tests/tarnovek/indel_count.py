#!/usr/bin/env python3
"""The indel table of alignments counted the plain way, every character
against every sequence and every node, for the tests of tarnovek --indels.

    indel_count.py FRAME.fra|- GROUPS.nom|- FILE.ali...
    indel_count.py --matrix FILE.ali

Writes the table that tarnovek --indels writes (same columns, same order);
with --matrix, each sequence's name and scores (0, 1, - or ?), a tab between.
Alignments are ALI files (or aligned FASTA, first line ">")."""
import sys

GAP = set("-* ")
MISSING = set("?X")


def read_alignment(path):
    lines = open(path, encoding="latin-1").read().split("\n")
    names, seqs = [], []
    if lines[0].startswith(">"):
        for line in lines:
            if line.startswith(">"):
                names.append(line[1:80])
                seqs.append("")
            elif names:
                seqs[-1] += line.rstrip("\r")
    else:
        want_seq = False
        for line in lines[2:]:
            if line.startswith("#"):
                continue
            if not want_seq:
                if not line:
                    continue
                names.append(line[1:80])
                want_seq = True
            else:
                seqs.append(line)
                want_seq = False
    seqs = [s.upper() for s in seqs]
    width = max(len(s) for s in seqs)
    return names, [s.ljust(width) for s in seqs]


def read_frame(path):
    """Node names in post-order and, for each, the set of node indices below
    it and itself."""
    tree = open(path).read().split("\n")[1]
    names, below = [], []

    def node(i):
        # returns (index of the node, position after it)
        kids = []
        if tree[i] == "(":
            k, i = node(i + 1)
            kids.append(k)
            assert tree[i] == ","
            k, i = node(i + 1)
            kids.append(k)
            assert tree[i] == ")"
            i += 1
        colon = tree.index(":", i)
        name = tree[i:colon][:21]
        end = min(p for p in (tree.find(",", colon), tree.find(")", colon), tree.find(";", colon)) if p >= 0)
        names.append(name)
        sub = {len(names) - 1}
        for k in kids:
            sub |= below[k]
        below.append(sub)
        return len(names) - 1, end

    node(0)
    return names, below


def read_nom(path):
    groups = {}
    for line in open(path).read().split("\n"):
        if "," not in line:
            continue
        species, group = line.split(",", 1)
        groups.setdefault(species.rstrip(" ")[:79], group.lstrip(" ")[:21])
    return groups


def best(S, others, eligible, nodes_below, group_of):
    S = [s for s in S if s in eligible]
    if not S:
        return "", ""
    others = [s for s in others if s in eligible]
    found = None
    for n, sub in enumerate(nodes_below):
        inside = [s for s in eligible if group_of[s] in sub]
        if not inside:
            continue
        misfits = sum(1 for s in S if group_of[s] not in sub) + sum(1 for s in others if group_of[s] in sub)
        key = (misfits, len(inside), n)
        if found is None or key < found:
            found = key
    return found[2], found[0]


def main():
    matrix = sys.argv[1] == "--matrix"
    if matrix:
        sys.argv[1:2] = ["-", "-"]
    frame, nom, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    nodes, below = read_frame(frame) if frame != "-" else ([], [])
    groups = read_nom(nom) if nom != "-" else {}
    if not matrix:
        print("file\tstart\tend\tlength\twith\twithout\tunknown\tgroup_with\tmisfits_with\t"
              "group_without\tmisfits_without\tspecies_with")
    for path in files:
        names, seqs = read_alignment(path)
        width = len(seqs[0])
        kept = [c for c in range(width) if not all(s[c] in GAP for s in seqs)]
        group_of = {}
        for i, name in enumerate(names):
            g = groups.get(name)
            if g in nodes and names.index(name) == i:
                group_of[i] = nodes.index(g)
        eligible_all = set(group_of)
        runs, first, last = [], [], []
        for s in seqs:
            cols = [c for c in kept if s[c] not in GAP]
            f, l = (cols[0], cols[-1]) if cols else (width, -1)
            first.append(f)
            last.append(l)
            mine, start = set(), None
            for c in kept:
                if f < c < l and s[c] in GAP:
                    if start is None:
                        start = c
                    end = c
                elif start is not None:
                    mine.add((start, end))
                    start = None
            runs.append(mine)
        characters = sorted(set().union(*runs))
        columns = []
        for a, b in characters:
            scores = []
            for i, s in enumerate(seqs):
                if (a, b) in runs[i]:
                    scores.append("1")
                elif any(x <= a and b <= y for x, y in runs[i]):
                    scores.append("-")
                elif any(s[c] in MISSING or c < first[i] or c > last[i] for c in kept if a <= c <= b):
                    scores.append("?")
                else:
                    scores.append("0")
            columns.append(scores)
            with_ = [i for i in range(len(seqs)) if scores[i] == "1"]
            without = [i for i in range(len(seqs)) if scores[i] == "0"]
            eligible = eligible_all & set(with_ + without)
            gw, mw = best(with_, without, eligible, below, group_of)
            go, mo = best(without, with_, eligible, below, group_of)
            row = [path, a + 1, b + 1, sum(1 for c in kept if a <= c <= b), len(with_), len(without),
                   len(seqs) - len(with_) - len(without),
                   nodes[gw] if gw != "" else "", mw, nodes[go] if go != "" else "", mo,
                   ",".join(names[i] for i in with_)]
            if not matrix:
                print("\t".join(str(x) for x in row))
        if matrix:
            for i, name in enumerate(names):
                print(name + "\t" + "".join(col[i] for col in columns))


main()
