#!/usr/bin/env bash
# Compares flattening a 5120x2880 capture with 200 graphics (20 spotlights, 20
# pixelate areas, arrows, lines, shapes, pen strokes and highlighter bars) to PNG
# through Kivra's own export (annotate_bench flatten: read the PPM, render,
# encode, write) with ImageMagick's `convert in.ppm out.png` of the same picture
# in the same run, whole processes timed from start to exit. Not a test: it
# prints numbers. ImageMagick is installed here (apt-get) when missing.
# Usage: tools/bench/annotate_flatten.sh [path/to/annotate_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target annotate_bench -j"${KIVRA_JOBS:-3}" >/dev/null
  bench="$build/tests/annotate_bench"
fi
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  apt-get install -y imagemagick >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The graphics read the user defaults: keep them away from the user's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=5120x2880 -frames:v 1 "$work/in.ppm"
cat "$work/in.ppm" >/dev/null

best() { sort -n | head -1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

ours_times=(); convert_times=(); stages=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N); stages="$("$bench" flatten "$work/in.ppm" "$work/ours.png")"; ours_times+=($(ms "$start"))
  start=$(date +%s%N); "$convert" "$work/in.ppm" "$work/convert.png"; convert_times+=($(ms "$start"))
done
read -r _ read_s render_s write_s peak_kb <<<"$stages"
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
convert_best=$(printf '%s\n' "${convert_times[@]}" | best)
size() { /usr/bin/identify -format '%wx%h' "$1" 2>/dev/null || echo "?"; }
echo "input: 5120x2880 PPM, $(stat -c %s "$work/in.ppm") bytes"
echo "annotate_bench flatten: best ${ours_best} ms of ${runs} (${ours_times[*]}); last run: read and set up ${read_s} s, render and encode ${render_s} s, write ${write_s} s, peak ${peak_kb} kB; output $(size "$work/ours.png"), $(stat -c %s "$work/ours.png") bytes"
echo "convert:                best ${convert_best} ms of ${runs} (${convert_times[*]}); output $(size "$work/convert.png"), $(stat -c %s "$work/convert.png") bytes"
awk -v a="$ours_best" -v b="$convert_best" 'BEGIN { printf "ratio ours/convert: %.2f (aim <= 1.0)\n", a / b }'
