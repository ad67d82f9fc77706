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
# Then the same with the frames composed without our own windows: 5 windows of
# the recording process (left out of the movie, as Kivra's are) and 20 windows
# of another program over the changing screen (aim <= 1.5, no dropped frame at
# 15 frames a second).
# Last, the first recording after kivra's start as a user makes it
# (first_recording.sh): the time from the countdown's end to the first video
# buffer, the media module's load included (aim <= 1 s).
# Usage: tools/bench/record.sh <build folder, e.g. build-rel> [seconds, default 60]
set -uo pipefail
build="${1:?build folder}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
player=""
trap 'set +e; stop_xvfb; [ -n "$player" ] && kill "$player" 2>/dev/null; [ -n "${KIVRA_BENCH_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
cmake --build "$build" --target record_bench screen_changer kivra kivra_media >/dev/null || { echo "record_bench did not build"; exit 1; }

make_home
start_xvfb 1920x1080
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

# measure <label> <other windows> <own windows> <aim>
measure() {
  local label=$1 others=$2 own=$3 aim=$4 ours ours_cpu ours_rss ours_file ffmpeg_cpu ffmpeg_rss
  # Something that changes every frame, over the whole screen.
  "$build/tests/screen_changer" "$others" &
  player=$!
  sleep 2
  mkdir -p "$work/$label"
  ours="$("$build/tests/record_bench" "$seconds" "$work/$label" "$own" 2>"$work/$label.err")" ||
    { cat "$work/$label.err"; kill "$player"; return 1; }
  ours_cpu="$(echo "$ours" | awk '{print $2}')"
  ours_rss="$(echo "$ours" | awk '{print $4}')"
  ours_file="$(echo "$ours" | sed 's/.* file //')"
  /usr/bin/time -f "%U %S %M" -o "$work/ffmpeg.time" \
    ffmpeg -v error -y -f x11grab -framerate 15 -video_size 1920x1080 -t "$seconds" -i "$DISPLAY" \
    -c:v libx264 -b:v 2M -g 15 -bf 0 "$work/out.mov"
  kill "$player" 2>/dev/null; wait "$player" 2>/dev/null; player=""
  ffmpeg_cpu="$(awk '{printf "%.2f", $1 + $2}' "$work/ffmpeg.time")"
  ffmpeg_rss="$(awk '{print $3}' "$work/ffmpeg.time")"
  echo "== $label: $others other windows, $own own windows left out"
  echo "engine: cpu ${ours_cpu} s, $(frames "$ours_file") frames (15 a second: $((15 * seconds))), peak ${ours_rss} kB"
  grep -F "[re] frames:" "$work/$label.err" | sed 's/.*\[re\]/engine:/'
  grep -F "composed" "$work/$label.err" | head -2 | sed 's/^/engine: /'
  echo "ffmpeg: cpu ${ffmpeg_cpu} s, $(frames "$work/out.mov") frames, peak ${ffmpeg_rss} kB"
  awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" -v aim="$aim" \
    'BEGIN { printf "ratio engine/ffmpeg cpu: %.2f (aim <= %s)\n", a / b, aim }'
}
measure plain 0 0 1.2
measure composed 20 5 1.5
echo "== first recording after start"
bash "$root/tools/bench/first_recording.sh" "$build/source/kivra" 3
