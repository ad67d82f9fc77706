#!/usr/bin/env bash
# Benchmark (not a test): a whole 1920x1080 Xvfb screen to an image on the
# clipboard. Kivra: kivra-screencapture grabs the screen and hands the PNG over
# (the application then only puts it on its pasteboard); compared with
# `flameshot full --clipboard` on the same screen in the same run, timed until
# another client can read image/png from the clipboard. Median of 5 runs each.
# Usage: tools/bench/capture.sh <build folder>
set -uo pipefail
build="${1:?build folder}"
tool="$build/source/kivra-screencapture"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap '[ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
command -v flameshot >/dev/null || apt-get install -y flameshot >/dev/null 2>&1 || { echo "flameshot could not be installed"; exit 1; }
command -v xclip >/dev/null || apt-get install -y xclip >/dev/null 2>&1

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"; mkdir -p "$XDG_RUNTIME_DIR" "$HOME"; chmod 700 "$XDG_RUNTIME_DIR"

ms() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in 1 2 3 4 5; do
  rm -f "$work/hand.png"
  start=$(ms)
  KIVRA_SCREENCAPTURE_CLIPBOARD_FILE="$work/hand.png" "$tool" -x -c -R0,0,1920,1080 >/dev/null 2>&1
  end=$(ms)
  [ -s "$work/hand.png" ] && echo $(( (end - start) / 1000000 ))
done >"$work/kivra"

for _ in 1 2 3 4 5; do
  echo -n | xclip -selection clipboard
  start=$(ms)
  flameshot full --clipboard >/dev/null 2>&1 &
  echo $! >>"$work/pids"
  for _ in $(seq 400); do
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png && break
    sleep 0.01
  done
  end=$(ms)
  echo $(( (end - start) / 1000000 ))
  sleep 0.5
done >"$work/flameshot"
# Only the flameshot processes started here.
while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/pids"

k=$(median <"$work/kivra"); f=$(median <"$work/flameshot")
echo "1920x1080 screen to a clipboard image, median of 5 (ms): kivra $k, flameshot $f"
awk -v k="$k" -v f="$f" 'BEGIN { if (f > 0) printf "ratio kivra/flameshot: %.2f\n", k / f }'
