#!/usr/bin/env bash
# Benchmark (not a test): a 1920x1080 Xvfb screen with a background on its
# root window, under a full-screen window that changes every frame
# (screen_changer puts a moving pattern on it 30 times a second), recorded for some seconds at
# quality 0 by the recording engine (record_bench: frames composed from the
# desktop's background and the windows, its own windows left out) and by
#   ffmpeg -f x11grab -framerate 15 -video_size 1920x1080 -i $DISPLAY \
#          -c:v libx264 -preset <the engine's> -tune zerolatency -b:v 2M -g 15 -bf 0 out.mov
# (the engine's encoder settings, its x264 preset read from its source) in the
# same run, one after the other on the same screen; then by the same ffmpeg
# with x264's default preset (medium), which is not like with like and only
# shown beside it. Prints the CPU time (user + system) of each, the frames in
# each movie, the peak RSS of each, and the ratio of our CPU time to ffmpeg's
# at the same preset (aim <= 1.0: the composed frame costs no more than the
# root grab it replaces), and to ffmpeg's at medium.
# Twice: with the screen changer's window alone, and with 5 windows of the recorder (left out of the movie, as Kivra's are) and 20
# of the changer.
# Last, the first recording after kivra's start as a user makes it
# (first_recording.sh): the time from the countdown's end to the first video
# buffer, the media module's load included (aim <= 1 s).
# Exits 0 when it measured, else non-zero with the reason.
# Usage: tools/bench/record.sh <build folder, e.g. build-release> [seconds, default 15] [first-recording runs, default 1]
set -uo pipefail
build="${1:?build folder}"
seconds="${2:-15}"
first_runs="${3:-1}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
player=""
trap 'set +e; stop_xvfb; [ -n "$player" ] && kill "$player" 2>/dev/null; [ -n "${KIVRA_BENCH_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
fail() { echo "not measured: $*"; exit 1; }
cmake --build "$build" --target record_bench screen_changer kivra kivra_media >/dev/null ||
  fail "record_bench did not build in $build"
grep -qs 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" || echo "note: $build is not a Release build"

# The x264 preset the engine's movie writer asks for.
preset="$(sed -n 's/.*av_dict_set(&options, "preset", "\([a-z]*\)".*/\1/p' "$root/source/recordings/MovieWriterInput.cpp")"
[ -n "$preset" ] || fail "the engine's x264 preset was not found in source/recordings/MovieWriterInput.cpp"

make_home
start_xvfb 1920x1080
# A background on the root, as a desktop has: each composed frame starts from it.
xsetroot -solid '#3366aa' || fail "xsetroot cannot set the root's background"
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

# measure <label> <other windows> <own windows>
measure() {
  local label=$1 others=$2 own=$3 ours ours_cpu ours_rss ours_file ffmpeg_cpu ffmpeg_rss
  # Something that changes every frame, over the whole screen.
  "$build/tests/screen_changer" "$others" &
  player=$!
  sleep 2
  kill -0 "$player" 2>/dev/null || fail "screen_changer did not run"
  mkdir -p "$work/$label"
  ours="$("$build/tests/record_bench" "$seconds" "$work/$label" "$own" 2>"$work/$label.err")" ||
    { cat "$work/$label.err"; fail "the engine did not record ($label)"; }
  ours_cpu="$(echo "$ours" | awk '{print $2}')"
  ours_rss="$(echo "$ours" | awk '{print $4}')"
  ours_file="$(echo "$ours" | sed 's/.* file //')"
  grab "$preset" "$work/out.mov" "$work/ffmpeg.time" || fail "ffmpeg did not record ($label)"
  grab medium "$work/medium.mov" "$work/medium.time" || fail "ffmpeg did not record at medium ($label)"
  kill "$player" 2>/dev/null; wait "$player" 2>/dev/null; player=""
  ffmpeg_cpu="$(awk '{printf "%.2f", $1 + $2}' "$work/ffmpeg.time")"
  ffmpeg_rss="$(awk '{print $3}' "$work/ffmpeg.time")"
  medium_cpu="$(awk '{printf "%.2f", $1 + $2}' "$work/medium.time")"
  [ -n "$ours_cpu" ] && awk -v b="$ffmpeg_cpu" -v m="$medium_cpu" 'BEGIN { exit !(b > 0 && m > 0) }' ||
    fail "no CPU time measured ($label)"
  echo "== $label: $others other windows, $own own windows left out, $seconds s"
  echo "engine: cpu ${ours_cpu} s, $(frames "$ours_file") frames (15 a second: $((15 * seconds))), peak ${ours_rss} kB"
  grep -F "[re] frames:" "$work/$label.err" | sed 's/.*\[re\]/engine:/'
  grep -F "composed" "$work/$label.err" | head -2 | sed 's/^/engine: /'
  echo "ffmpeg -preset $preset (the engine's): cpu ${ffmpeg_cpu} s, $(frames "$work/out.mov") frames, peak ${ffmpeg_rss} kB"
  echo "ffmpeg -preset medium (x264's default): cpu ${medium_cpu} s, $(frames "$work/medium.mov") frames, peak $(awk '{print $3}' "$work/medium.time") kB"
  awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" -v p="$preset" \
    'BEGIN { printf "ratio engine/ffmpeg cpu, both at %s: %.2f (aim <= 1.0)\n", p, a / b }'
  awk -v a="$ours_cpu" -v b="$medium_cpu" -v p="$preset" \
    'BEGIN { printf "ratio engine (%s)/ffmpeg (medium) cpu: %.2f (not like with like)\n", p, a / b }'
}

# grab <x264 preset> <movie> <time file>: ffmpeg records the screen for the
# same seconds with the engine's other encoder settings; its user and system
# time and peak resident size go to the time file.
grab() {
  /usr/bin/time -f "%U %S %M" -o "$3" \
    ffmpeg -v error -y -f x11grab -framerate 15 -video_size 1920x1080 -t "$seconds" -i "$DISPLAY" \
    -c:v libx264 -preset "$1" -tune zerolatency -b:v 2M -g 15 -bf 0 "$2"
}
measure plain 0 0
measure composed 20 5
echo "== first recording after start"
bash "$root/tools/bench/first_recording.sh" "$build/source/kivra" "$first_runs" || fail "first_recording.sh failed"

# The Wayland leg: kivra recording the desktop's PipeWire screen cast against
# gst-launch encoding the same stream (record_wayland.sh).
wayland_leg() {
  echo "== wayland"
  bash "$root/tools/bench/record_wayland.sh" "$build" "$seconds" || fail "record_wayland.sh failed"
}
wayland_leg
