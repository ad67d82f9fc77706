#!/usr/bin/env bash
# Compares annotating a 300-frame 800x600 GIF through Kivra's own export
# (annotate_bench gif: every frame read and annotated with a few graphics, given
# its own palette by the export's own quantizer and encoded by the ffmpeg
# libraries' GIF encoder in order, delays kept, looping forever) with
# `ffmpeg -i in.gif out.gif` of the same file in the same run, whole processes
# timed from start to exit: their wall and processor times (user + system) and
# peak resident sizes, and the ratios of ours to ffmpeg's (aims: processor time
# <= 1.0, peak <= 1.5). Not a test: it prints numbers.
# Usage: tools/bench/annotate_gif.sh [path/to/annotate_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" annotate_bench tests/annotate_bench
runs="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
# 300 frames of a moving test picture at 10 frames a second.
ffmpeg -loglevel error -f lavfi -i testsrc=size=800x600:rate=10 -frames:v 300 "$work/in.gif"
cat "$work/in.gif" >/dev/null

best() { sort -n | head -1; }
# timed <file> <command...>: appends "<wall ms> <cpu ms> <peak kB>" to the file.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/stdout"
  awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$work/time" >>"$out"
}

: >"$work/ours"; : >"$work/ffmpeg"
for _ in $(seq "$runs"); do
  timed "$work/ours" "$bench" gif "$work/in.gif" "$work/ours.gif" ||
    { echo "not measured: annotate_bench gif failed" >&2; exit 1; }
  stages="$(cat "$work/stdout")"
  timed "$work/ffmpeg" ffmpeg -loglevel error -y -i "$work/in.gif" "$work/ffmpeg.gif" ||
    { echo "not measured: ffmpeg failed" >&2; exit 1; }
done
read -r _ read_s render_s write_s _ <<<"$stages"
column() { awk -v c="$2" '{ print $c }' "$1" | tr '\n' ' ' | sed 's/ $//'; }
ours_best=$(column "$work/ours" 1 | tr ' ' '\n' | best)
ffmpeg_best=$(column "$work/ffmpeg" 1 | tr ' ' '\n' | best)
ours_cpu=$(column "$work/ours" 2 | tr ' ' '\n' | best)
ffmpeg_cpu=$(column "$work/ffmpeg" 2 | tr ' ' '\n' | best)
ours_peak=$(column "$work/ours" 3 | tr ' ' '\n' | sort -n | tail -1)
ffmpeg_peak=$(column "$work/ffmpeg" 3 | tr ' ' '\n' | sort -n | tail -1)
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
source_kb=$(( $(stat -c %s "$work/in.gif") / 1024 ))
frame_kb=$(( 800 * 600 * 4 / 1024 ))
echo "input: 800x600 GIF, $(frames "$work/in.gif") frames, $(stat -c %s "$work/in.gif") bytes"
echo "annotate_bench gif: wall best ${ours_best} ms of ${runs} ($(column "$work/ours" 1)), cpu best ${ours_cpu} ms ($(column "$work/ours" 2)); last run: set up ${read_s} s, annotate and encode ${render_s} s, write ${write_s} s; output $(frames "$work/ours.gif") frames, $(stat -c %s "$work/ours.gif") bytes"
echo "ffmpeg -i in.gif out.gif: wall best ${ffmpeg_best} ms of ${runs} ($(column "$work/ffmpeg" 1)), cpu best ${ffmpeg_cpu} ms ($(column "$work/ffmpeg" 2)); output $(frames "$work/ffmpeg.gif") frames"
echo "peak resident: ours ${ours_peak} kB, ffmpeg ${ffmpeg_peak} kB (source ${source_kb} kB, one decoded frame ${frame_kb} kB)"
awk -v a="$ours_best" -v b="$ffmpeg_best" 'BEGIN { printf "ratio ours/ffmpeg wall: %.2f\n", a / b }'
awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" 'BEGIN { printf "ratio ours/ffmpeg cpu: %.2f (aim <= 1.0)\n", a / b }'
awk -v a="$ours_peak" -v b="$ffmpeg_peak" 'BEGIN { printf "ratio ours/ffmpeg peak: %.2f (aim <= 1.5)\n", a / b }'
