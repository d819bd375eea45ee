#!/usr/bin/env bash
# The workflow through its SLURM profile on a real SLURM of one node
# (scripts/slurm-node: root, the loopback address, all in a scratch folder),
# over some dozens of inputs and one broken alignment:
#   - every job ran through SLURM, and ended there (its completion log);
#   - the outputs equal those of a run on this machine;
#   - the broken alignment alone failed (in the rewrite and in the indel
#     step), the run ends with a non-zero status naming it and its logs;
#   - a rerun after mending it runs that file alone, in one SLURM job a
#     step, and ends well;
#   - the daemons are gone afterwards.
#
#   slurm_test.sh SOURCE TARNOVEK KESTROVANE [COPIES]
#
# Without root, SLURM or snakemake the test is skipped (status 77), or fails
# under CI=true (scripts/deps installs them; CI runs as root).
set -euo pipefail

src=$(realpath "$1") tarnovek=$(realpath "$2") kestrovane=$(realpath "$3") copies=${4:-8}
. "$src/tests/workflow/common.sh"

missing=
[ "$(id -u)" -eq 0 ] || missing="root"
for p in snakemake munged slurmctld slurmd sbatch; do
    command -v "$p" >/dev/null || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "${CI:-}" = true ]; then
        echo "FAIL: no $missing for the SLURM test (scripts/deps installs SLURM; CI runs as root)" >&2
        exit 1
    fi
    echo "no $missing: SLURM test skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-slurm.XXXXXX")
chmod 755 "$scratch"    # munged, as user munge, reaches its folder in there
slurm=$scratch/slurm
trap '"$src/scripts/slurm-node" down "$slurm"; rm -rf "$scratch"' EXIT
seconds() {
    local ms=$(( ($(date +%s%N) - $1) / 1000000 ))
    printf '%d.%03d s' $((ms / 1000)) $((ms % 1000))
}

in=$scratch/in
make_copies "$in" "$copies"
printf '#18S\n#Eukaryota\n>Homo_sapiens\nAC-GT\n>Gallus_gallus\nAC-GT\n' > "$scratch/broken.ali.good"
printf '#18S\n#Eukaryota\n>Homo_sapiens\nAC-GT\n>Gallus_gallus\nAC-G(T\n' > "$in/broken.ali"
count=$(find "$in" -name '*.ali' -o -name '*.tre' -o -name '*.out' | wc -l)

# The reference: the same folder, broken.ali mended, on this machine.
export USER=${USER:-$(id -un)}  # Snakemake 7.21 needs it
export NARV=$src/examples NARVEXE=$src/examples
mkdir "$scratch/ref-in" "$scratch/tmp"
cp "$in"/* "$scratch/ref-in/"
cp "$scratch/broken.ali.good" "$scratch/ref-in/broken.ali"
settings=(tarnovek="$tarnovek" kestrovane="$kestrovane")
start=$(date +%s%N)
(cd "$scratch" && snakemake --snakefile "$src/workflow/Snakefile" --cores 2 \
    --config input="$scratch/ref-in" output="$scratch/ref" "${settings[@]}") > "$scratch/local" 2>&1 ||
    { tail -20 "$scratch/local" >&2; echo "FAIL: the run on this machine failed" >&2; exit 1; }
echo "on this machine: $count inputs in $(seconds "$start")"

start=$(date +%s%N)
"$src/scripts/slurm-node" up "$slurm"
echo "SLURM up in $(seconds "$start")"
# shellcheck disable=SC1091
. "$slurm/env"

# Through the profile, 10 files a job: several jobs a step. CI=true makes
# Snakemake ask for the jobs' states every second, not every 10.
out=$scratch/out
cluster() {
    # from the repository, the paths relative, as the README gives the command
    (cd "$src" && CI=true TMPDIR=$scratch/tmp snakemake --snakefile workflow/Snakefile \
        --profile workflow/profiles/slurm --config input="$in" output="$out" per_job=10 "${settings[@]}")
}
completed() {
    grep -c 'JobState=COMPLETED' "$slurm/jobcomp.log" 2>/dev/null || true
}
start=$(date +%s%N)
status=0
cluster > "$scratch/run1" 2>&1 || status=$?
echo "through SLURM: $count inputs in $(seconds "$start")"

[ "$status" -ne 0 ] || fail "the run with a broken alignment ended with status 0"
grep -qxF "1 file failed:" "$scratch/run1" &&
    grep -qxF "  $in/broken.ali  (log: $out/logs/alignments/broken.log)" "$scratch/run1" &&
    grep -qxF "  $in/broken.ali  (log: $out/logs/indels/broken.log)" "$scratch/run1" ||
    fail "the broken alignment is not named alone with its logs: $(grep -A3 'failed' "$scratch/run1" | head -8)"
grep -q "Character ( is not a base" "$out/logs/alignments/broken.log" ||
    fail "the log does not hold tarnovek's message: $(cat "$out/logs/alignments/broken.log")"
[ -f "$out/logs/alignments/broken.failed" ] || fail "no broken.failed"
[ ! -e "$out/alignments/broken.ali" ] || fail "the broken alignment has an output"

# Every job went to SLURM and completed there: the jobs Snakemake submitted,
# the ones SLURM logged and the completion log agree, and 10 files a job
# make ceil(n / 10) jobs a step (the alignments make two steps: the rewrite
# and the indel tables; the summary is made on this machine).
alignments=$(ls "$in"/*.ali | wc -l) trees=$(ls "$in"/*.tre | wc -l) groups=$(ls "$in"/*.out | wc -l)
jobs=$(( 2 * ((alignments + 9) / 10) + (trees + 9) / 10 + (groups + 9) / 10 ))
submitted=$(grep -c "Submitted job .* with external jobid" "$scratch/run1" || true)
logged=$(ls "$out"/logs/batches/*.slurm.out 2>/dev/null | wc -l)
[ "$submitted" = "$jobs" ] && [ "$logged" = "$jobs" ] && [ "$(completed)" = "$jobs" ] ||
    fail "$jobs jobs expected; submitted $submitted, SLURM logs $logged, completed $(completed): $(cat "$slurm/jobcomp.log")"
[ "$(grep -c 'Name=narv-alignments-1-10 ' "$slurm/jobcomp.log")" = 1 ] ||
    fail "no job named after its files: $(head -1 "$slurm/jobcomp.log")"
grep -q 'TimeLimit=60 ' "$slurm/jobcomp.log" || fail "the time limit was not sent: $(head -1 "$slurm/jobcomp.log")"

compare() {
    local d
    for d in alignments trees groups indels; do
        diff -r -x '.*' "$@" "$scratch/ref/$d" "$out/$d" > /dev/null ||
            fail "$d differ from those of the run on this machine: $(diff -rq -x '.*' "$@" "$scratch/ref/$d" "$out/$d" | head -5)"
    done
    [ -z "$(ls -A "$scratch/tmp")" ] || fail "scratch folders left: $(ls -A "$scratch/tmp" | head -3)"
}
compare -x broken.ali -x broken.tsv -x summary.tsv
[ "$(ls "$out/alignments" | wc -l)" = $((alignments - 1)) ] || fail "$(ls "$out/alignments" | wc -l) alignments of $((alignments - 1))"

# The mended file, and it alone, in one more job a step.
cp "$scratch/broken.ali.good" "$in/broken.ali"
before=$(completed)
start=$(date +%s%N)
status=0
cluster > "$scratch/run2" 2>&1 || status=$?
echo "rerun through SLURM: $(seconds "$start")"
[ "$status" -eq 0 ] || fail "the rerun after mending ended with status $status: $(tail -5 "$scratch/run2")"
grep -q "^Files run: 2, failed: 0, done before: 18" "$scratch/run2" ||
    fail "the rerun did not run the mended file alone: $(grep '^Files' "$scratch/run2")"
[ "$(completed)" = $((before + 2)) ] || fail "the rerun ran $(( $(completed) - before )) SLURM jobs, not 2"
[ ! -e "$out/logs/alignments/broken.failed" ] && [ ! -e "$out/logs/indels/broken.failed" ] ||
    fail "broken.failed is left after the mended run"
compare

pids=$(awk '{ print $2 }' "$slurm/pids")
"$src/scripts/slurm-node" down "$slurm"
for pid in $pids; do
    state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
    [ -z "$state" ] || [ "${state:0:1}" = Z ] || fail "daemon $pid is still running"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures; the first run's output:" >&2
    tail -30 "$scratch/run1" >&2
    exit 1
fi
echo "SLURM test passed"
