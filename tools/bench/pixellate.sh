#!/usr/bin/env bash
# Compares pixellating a 3840x2160 PNG through Kivra's own code (pixellate_bench:
# read, blur and pixellate with multiplier 5.12, write PNG) with ImageMagick's
# `convert in.png -blur 0x2.56 -scale 1.953% -scale 5120% out.png` on the same
# file in the same run, whole processes timed from start to exit. Not a test:
# it prints numbers. ImageMagick is installed here (apt-get) when missing.
# Usage: tools/bench/pixellate.sh [path/to/pixellate_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-5}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target pixellate_bench -j4 >/dev/null
  bench="$build/tests/pixellate_bench"
fi
# ImageMagick's own program, not whatever else is first on the PATH.
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  apt-get install -y imagemagick >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A busy 4K test picture (colour bars, gradients, text and moving shapes).
ffmpeg -loglevel error -f lavfi -i testsrc2=size=3840x2160 -frames:v 1 "$work/in.png"
cat "$work/in.png" >/dev/null

best() { sort -n | head -1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

ours_times=(); convert_times=(); stages=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N); stages="$("$bench" "$work/in.png" "$work/ours.png" 5.12)"; ours_times+=($(ms "$start"))
  start=$(date +%s%N)
  "$convert" "$work/in.png" -blur 0x2.56 -scale 1.953% -scale 5120% "$work/convert.png"
  convert_times+=($(ms "$start"))
done
read -r _ read_s filter_s write_s <<<"$stages"
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
convert_best=$(printf '%s\n' "${convert_times[@]}" | best)
size() { /usr/bin/identify -format '%wx%h' "$1" 2>/dev/null || echo "?"; }
echo "input: 3840x2160 PNG, $(stat -c %s "$work/in.png") bytes"
echo "pixellate_bench: best ${ours_best} ms of ${runs} (${ours_times[*]}); last run: read ${read_s} s, pixellate ${filter_s} s, write ${write_s} s; output $(size "$work/ours.png")"
echo "convert:         best ${convert_best} ms of ${runs} (${convert_times[*]}); output $(size "$work/convert.png")"
awk -v a="$ours_best" -v b="$convert_best" 'BEGIN { printf "ratio ours/convert: %.2f (aim <= 1.0)\n", a / b }'
