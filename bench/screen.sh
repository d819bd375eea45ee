#!/usr/bin/env bash
# Screen benchmark: redraws of the largest text screen (160 x 200 cells) and
# their present in a real window on a private Xvfb, in milliseconds (with new
# content, with the same content, and for one changed panel; also zoomed),
# plus the same drawing in memory, and how long a burst of typed keys takes to
# arrive (and whether any is lost).
#   bench/screen.sh [build-dir]      (default build/, built if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps >/dev/null
[ -x "$build/tests/bin/screen_bench" ] && [ -x "$build/tests/bin/keyecho" ] || { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$build" -j2 --target screen_bench keyecho >/dev/null; }
bin=$(cd "$build/tests/bin" && pwd)
work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on a free display it picks itself, larger than any window.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2600x5100x24 -nolisten tcp 2>"$work/xvfb.err" &
xpid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"

echo "== redraw and present (mean and fastest of 20 rounds): new = every cell with new content,"
echo "   same = every cell with the same content, panel = a 60x20 block with new content"
for cell in "0 8 14" "0 8 16" "1 16 25"; do
  GRX_DRIVER=memory "$bin/screen_bench" $cell 200 160 20 new
done
for cell in "0 8 14" "0 8 16" "1 16 25"; do
  for mode in new same panel; do
    GRX_DRIVER=sdl "$bin/screen_bench" $cell 200 160 20 $mode
  done
done
for mode in new same panel; do
  GRX_DRIVER=sdl "$bin/screen_bench" 0 8 14 34 80 20 $mode
done
for zoom in 2 3; do
  for mode in new same panel; do
    GRX_DRIVER=sdl GRX_SCALE=$zoom "$bin/screen_bench" 0 8 14 34 80 20 $mode
  done
done
for mode in new same panel; do
  GRX_DRIVER=sdl GRX_SCALE=2 "$bin/screen_bench" 0 8 14 100 160 20 $mode
done

echo "== typing burst"
n=2000
text=$(for i in $(seq $((n / 20))); do printf 'The quick fox.%05d~' "$i"; done)
(cd "$work" && GRX_DRIVER=sdl "$bin/keyecho" "Typing bench" >"$work/keys.out" 2>"$work/keys.err") &
kpid=$!
id=$(timeout 30 xdotool search --sync --name '^Typing bench$' | head -1) || true
[ -n "$id" ] || { echo "the typing window did not appear: $(cat "$work/keys.err")" >&2; exit 1; }
xdotool windowfocus --sync "$id"
start=$(date +%s.%N)
xdotool type --delay 0 "$text"
sent=$(date +%s.%N)
for _ in $(seq 600); do [ "$(wc -l <"$work/keys.out")" -ge $n ] && break; sleep 0.02; done
end=$(date +%s.%N)
got=$(wc -l <"$work/keys.out")
want=$(printf '%s' "$text" | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d')
same=$([ "$(cat "$work/keys.out")" = "$want" ] && echo yes || echo no)
xdotool key Escape
wait "$kpid" || true
# xdotool's own pace (and the machine's) sets the time in all; the program's
# part is how long after the last key was sent it was read.
awk -v n=$n -v got="$got" -v same="$same" -v s="$start" -v t="$sent" -v e="$end" 'BEGIN {
  printf "typed %d keys with xdotool in %.0f ms: %d arrived, in order and unchanged: %s, the last %.0f ms after it was sent\n",
    n, (t - s) * 1000, got, same, (e - t) * 1000 }'
