#!/usr/bin/env bash
# Compares annotating a 300-frame 800x600 GIF through Kivra's own export
# (annotate_bench gif: every frame read and annotated with a few graphics, given
# its own palette by the ffmpeg libraries a few frames at a time and encoded in
# order, delays kept, looping forever) with
# `ffmpeg -i in.gif out.gif` of the same file in the same run, whole processes
# timed from start to exit. Also prints our peak resident size against the
# source file and one decoded frame. Not a test: it prints numbers.
# Usage: tools/bench/annotate_gif.sh [path/to/annotate_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target annotate_bench -j4 >/dev/null
  bench="$build/tests/annotate_bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
# 300 frames of a moving test picture at 10 frames a second.
ffmpeg -loglevel error -f lavfi -i testsrc=size=800x600:rate=10 -frames:v 300 "$work/in.gif"
cat "$work/in.gif" >/dev/null

best() { sort -n | head -1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

ours_times=(); ffmpeg_times=(); stages=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N); stages="$("$bench" gif "$work/in.gif" "$work/ours.gif")"; ours_times+=($(ms "$start"))
  start=$(date +%s%N); ffmpeg -loglevel error -y -i "$work/in.gif" "$work/ffmpeg.gif"; ffmpeg_times+=($(ms "$start"))
done
read -r _ read_s render_s write_s peak_kb <<<"$stages"
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
ffmpeg_best=$(printf '%s\n' "${ffmpeg_times[@]}" | best)
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
source_kb=$(( $(stat -c %s "$work/in.gif") / 1024 ))
frame_kb=$(( 800 * 600 * 4 / 1024 ))
echo "input: 800x600 GIF, $(frames "$work/in.gif") frames, $(stat -c %s "$work/in.gif") bytes"
echo "annotate_bench gif: best ${ours_best} ms of ${runs} (${ours_times[*]}); last run: set up ${read_s} s, annotate and encode ${render_s} s, write ${write_s} s; output $(frames "$work/ours.gif") frames, $(stat -c %s "$work/ours.gif") bytes"
echo "ffmpeg -i in.gif out.gif: best ${ffmpeg_best} ms of ${runs} (${ffmpeg_times[*]}); output $(frames "$work/ffmpeg.gif") frames"
echo "peak resident: ${peak_kb} kB (source ${source_kb} kB, one decoded frame ${frame_kb} kB)"
awk -v a="$ours_best" -v b="$ffmpeg_best" 'BEGIN { printf "ratio ours/ffmpeg: %.2f (aim <= 1.5)\n", a / b }'
