#!/usr/bin/env bash
# Benchmark (not a test): 60 s of a 1920x1080 Xvfb screen that changes every
# frame (screen_changer puts a moving pattern on it 30 times a second),
# recorded at quality 0 by the
# recording engine (record_bench) and by
#   ffmpeg -f x11grab -framerate 15 -video_size 1920x1080 -i $DISPLAY \
#          -c:v libx264 -b:v 2M -g 15 -bf 0 out.mov
# in the same run, one after the other on the same screen. Prints the CPU time
# (user + system) of each, the frames in each movie, our peak RSS, and the
# ratio of our CPU time to ffmpeg's (aim <= 1.2, no fewer frames, RSS < 200 MB).
# Usage: tools/bench/record.sh <build folder, e.g. build-rel> [seconds, default 60]
set -uo pipefail
build="${1:?build folder}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
player=""
trap 'stop_xvfb; [ -n "$player" ] && kill "$player" 2>/dev/null; [ -n "${KIVRA_BENCH_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
cmake --build "$build" --target record_bench screen_changer >/dev/null || { echo "record_bench did not build"; exit 1; }

make_home
start_xvfb 1920x1080
# Something that changes every frame, over the whole screen.
"$build/tests/screen_changer" &
player=$!
sleep 2

frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

mkdir -p "$work/ours"
ours="$("$build/tests/record_bench" "$seconds" "$work/ours" 2>"$work/ours.err")" || { cat "$work/ours.err"; exit 1; }
ours_cpu="$(echo "$ours" | awk '{print $2}')"
ours_rss="$(echo "$ours" | awk '{print $4}')"
ours_file="$(echo "$ours" | sed 's/.* file //')"

/usr/bin/time -f "%U %S %M" -o "$work/ffmpeg.time" \
  ffmpeg -v error -y -f x11grab -framerate 15 -video_size 1920x1080 -t "$seconds" -i "$DISPLAY" \
  -c:v libx264 -b:v 2M -g 15 -bf 0 "$work/out.mov"
ffmpeg_cpu="$(awk '{printf "%.2f", $1 + $2}' "$work/ffmpeg.time")"
ffmpeg_rss="$(awk '{print $3}' "$work/ffmpeg.time")"

ours_frames="$(frames "$ours_file")"
ffmpeg_frames="$(frames "$work/out.mov")"
echo "engine: cpu ${ours_cpu} s, ${ours_frames} frames, peak ${ours_rss} kB"
grep -F "[re] frames:" "$work/ours.err" | sed 's/.*\[re\]/engine:/' 
echo "ffmpeg: cpu ${ffmpeg_cpu} s, ${ffmpeg_frames} frames, peak ${ffmpeg_rss} kB"
awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" 'BEGIN { printf "ratio engine/ffmpeg cpu: %.2f (aim <= 1.2)\n", a / b }'
