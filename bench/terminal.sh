#!/usr/bin/env bash
# Bytes that the terminal driver sends: tarnovek runs under tmux in a
# terminal of the largest screen (160 x 200 cells) and of the default one
# (80 x 34); tmux's pipe-pane copies everything the program writes, counted
# for each step:
#   start       the chooser drawn on an empty terminal (a full redraw)
#   walk        the first site of the search walk (the screen cleared and
#               drawn whole)
#   walk step   Enter: the next site
#   choice      Right: print yes/no toggled
#   resize      the terminal made 20 columns narrower: laid out again
# Then the time the terminal driver takes for a redraw of the largest screen
# and its present (screen_bench under tmux: every cell new, every cell the
# same, one 60 x 20 panel new); writing to tmux is part of the present.
# Needs tmux (scripts/deps installs it).
#   bench/terminal.sh [build-dir]      (BENCH_TERM=xterm-256color: the TERM inside tmux)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
program="$build/bin/tarnovek"
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
[ -x "$build/tests/bin/screen_bench" ] || { echo "build $build/tests/bin/screen_bench first" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing (scripts/deps)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-termbench.XXXXXX")
sock="narv-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

# settle FILE: waits until FILE has stopped growing for 0.3 s; prints its size.
settle() {
  local last=-1 now same=0
  while :; do
    now=$(stat -c %s "$1" 2>/dev/null || echo 0)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 6 ] && break
    else
      same=0
    fi
    last=$now
    sleep 0.05
  done
  echo "$now"
}

# wait_text TEXT: until the pane shows TEXT.
wait_text() {
  for _ in $(seq 200); do
    tmux -L "$sock" capture-pane -p -t 0 | grep -qF "$1" && return 0
    sleep 0.05
  done
  echo "the screen never showed: $1" >&2
  exit 1
}

# step NAME KEY TEXT: sends KEY, waits for TEXT, prints the bytes sent.
step() {
  local before after
  before=$(settle "$out")
  tmux -L "$sock" send-keys -t 0 "$2"
  wait_text "$3"
  after=$(settle "$out")
  printf '  %-10s %8d bytes\n' "$1" $((after - before))
}

run() {
  local cols=$1 rows=$2
  rm -rf "$scratch/run"
  mkdir -p "$scratch/run/narv" "$scratch/run/work"
  cp -r "$top/examples/seq" "$scratch/run/"
  cp -r "$top/examples/narv/data" "$scratch/run/narv/"
  ln -s "$top/examples/narvexe" "$scratch/run/narvexe"
  out="$scratch/run/bytes"
  : >"$out"
  printf 'set -g status off\nset -g default-terminal %s\n' "${BENCH_TERM:-tmux-256color}" >"$scratch/tmux.conf"
  # The program waits for the copy to be in place before it starts.
  tmux -L "$sock" -f "$scratch/tmux.conf" new-session -d -x "$cols" -y "$rows" \
    "cd '$scratch/run/work' && while [ ! -e go ]; do sleep 0.02; done; \
     NARV='$scratch/run' NARVEXE='$scratch/run' LC_ALL=C.UTF-8 exec '$program'"
  tmux -L "$sock" pipe-pane -o -t 0 "cat >> '$out'"
  touch "$scratch/run/work/go"
  wait_text "ESCAPE:Exit"
  echo "tarnovek in a terminal of $cols x $rows:"
  printf '  %-10s %8d bytes\n' start "$(settle "$out")"
  for k in Down Enter Enter Down; do
    tmux -L "$sock" send-keys -t 0 "$k"
    sleep 0.2
  done
  step walk Enter "position :"
  step "walk step" Enter "position :"
  step choice Right "(yes)"
  local before
  before=$(settle "$out")
  tmux -L "$sock" resize-window -t 0 -x $((cols - 20)) -y "$rows"
  sleep 0.3
  printf '  %-10s %8d bytes\n' resize $(( $(settle "$out") - before ))
  tmux -L "$sock" kill-server
}

run 160 200
run 80 34

# The terminal driver's time per redraw: screen_bench in a terminal of the
# largest screen, its figures written to a file once the terminal is given back.
for mode in new same panel; do
  rm -f "$scratch/times"
  printf 'set -g status off\nset -g default-terminal %s\n' "${BENCH_TERM:-tmux-256color}" >"$scratch/tmux.conf"
  tmux -L "$sock" -f "$scratch/tmux.conf" new-session -d -x 160 -y 200 \
    "GRX_DRIVER=terminal LC_ALL=C.UTF-8 '$build/tests/bin/screen_bench' 0 8 14 200 160 20 $mode >'$scratch/times' 2>&1"
  for _ in $(seq 300); do [ -s "$scratch/times" ] && break; sleep 0.05; done
  sleep 0.1
  cat "$scratch/times"
  tmux -L "$sock" kill-server 2>/dev/null || true
done
