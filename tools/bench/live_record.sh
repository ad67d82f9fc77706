#!/usr/bin/env bash
# Compares the CPU time of a live recording of a 1920x1080 X screen (the live
# screen recorder: capture, H.264 into 4-second MPEG-TS segments, playlist)
# with `ffmpeg -f x11grab -framerate 15 … -c:v libx264 -b:v 2M -g 30 -bf 0
# -f hls -hls_time 4` of the same screen for the same time, in the same run.
# A window keeps changing colour on the screen meanwhile. Not a test: it
# prints numbers and the ratio (aim: 1.2 or less).
# Usage: tools/bench/live_record.sh [path/to/live_record_bench] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
seconds="${2:-60}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target live_record_bench -j4 >/dev/null
  bench="$build/tests/live_record_bench"
fi
work="$(mktemp -d)"
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$painter" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
painter=""
trap cleanup EXIT
for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME"
# Moving content: a test pattern window that plays for the whole run.
ffplay -loglevel quiet -f lavfi -i "testsrc2=size=1280x720:rate=15" -x 1280 -y 720 -left 100 -top 100 \
  -an -noborder >/dev/null 2>&1 &
painter=$!
sleep 1

cpu_of() { awk '{print $1}' "$1"; }

# Ours.
ours="$("$bench" "$seconds" "$work/ours" 2>/dev/null | awk '/^live/ {print $2, $3}')"
ours_cpu="${ours% *}"; ours_segments="${ours#* }"

# ffmpeg, timed by the kernel's account of the process (user + system).
mkdir -p "$work/ffmpeg"
/usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" ffmpeg -loglevel error -f x11grab -framerate 15 \
  -video_size 1920x1080 -i "$display" -t "$seconds" -c:v libx264 -b:v 2M -g 30 -bf 0 \
  -f hls -hls_time 4 "$work/ffmpeg/out.m3u8"
ffmpeg_cpu="$(awk '{print $1 + $2}' "$work/ffmpeg.time")"
ffmpeg_segments="$(ls "$work/ffmpeg"/*.ts | wc -l)"

echo "live recording ${seconds}s of 1920x1080: ours ${ours_cpu}s CPU (${ours_segments} segments)," \
     "ffmpeg ${ffmpeg_cpu}s CPU (${ffmpeg_segments} segments)"
awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" 'BEGIN { printf "ratio ours/ffmpeg: %.2f (aim <= 1.2)\n", a / b }'
