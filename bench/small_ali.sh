#!/bin/sh
# Writes the benchmarks' small protein alignment in the current folder: 38
# sequences of 420 columns, a few columns a gap in every sequence, as ALI
# (small.ali) and as aligned FASTA (small.afa).
exec awk 'BEGIN {
    srand(38420); aa = "ACDEFGHIKLMNPQRSTVWY"
    print "#elongation factor, test set" > "small.ali"; print "#Eukaryota" > "small.ali"
    for (i = 1; i <= 38; i++) {
        s = ""
        for (j = 1; j <= 420; j++)
            s = s ((j % 53 == 0 || rand() < 0.05) ? "-" : substr(aa, int(rand() * 20) + 1, 1))
        printf ">Species_%d\n%s\n", i, s > "small.ali"
        printf ">Species_%d\n%s\n", i, s > "small.afa"
    }
}'
