# common.sh: what the workflow's test scripts share (sourced, with src set to
# the source tree).

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# need_snakemake WHAT: the test WHAT is skipped (status 77) without
# snakemake, or fails under CI=true.
need_snakemake() {
    command -v snakemake >/dev/null && return
    if [ "${CI:-}" = true ]; then
        echo "FAIL: snakemake is not installed (scripts/deps installs it)" >&2
        exit 1
    fi
    echo "snakemake is not installed (scripts/deps installs it): $1 skipped"
    exit 77
}

# make_copies IN COPIES: COPIES copies of the examples' alignments and tree
# files in the new folder IN, which differ from each other, so that an output
# put under another copy's name shows: a comment line in each alignment (after
# its two header lines) and in each species list (carried into the tree files).
make_copies() {
    local in=$1 copies=$2 i f n
    mkdir "$in"
    for i in $(seq 1 "$copies"); do
        for f in "$src"/examples/seq/*.ali; do
            n=${f##*/}
            sed "2a #copy $i" "$f" > "$in/${n%.ali}_$i.ali"
        done
        for f in "$src"/examples/trees/*; do
            n=${f##*/}
            case $n in
                *.nbs) { echo "#copy $i"; cat "$f"; } > "$in/${n%%.*}_$i.nbs" ;;
                *) cp "$f" "$in/${n%%.*}_$i.${n#*.}" ;;
            esac
        done
    done
}
