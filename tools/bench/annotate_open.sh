#!/usr/bin/env bash
# Compares opening a cached 5120x2880 PNG in the annotation editor until its
# canvas has painted (annotate_open_bench: the manager opens the drop, reads
# the picture, makes the window and paints it, offscreen) with ImageMagick's
# `convert x.png x.ppm` of the same picture in the same run, whole processes
# timed from start to exit; then a 5 s 1280x720 H.264 movie opened in the trim
# editor until its first frame is painted, against
# `ffmpeg -i clip.mp4 -frames:v 1 out.png` in the same run. Not a test: it
# prints numbers, and exits non-zero with the reason when a run did not paint.
# ImageMagick is installed here (apt-get) when missing. The bench sits beside
# the video editor module (build/source), which it loads for the movie.
# Usage: tools/bench/annotate_open.sh [path/to/annotate_open_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target annotate_open_bench kivra_videoeditor -j"${KIVRA_JOBS:-3}" >/dev/null
  bench="$build/source/annotate_open_bench"
fi
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  apt-get install -y imagemagick >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=5120x2880 -frames:v 1 "$work/x.png"
cat "$work/x.png" >/dev/null

best() { sort -n | head -1; }
fail() { echo "FAILED: $1" >&2; exit 1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

ours_times=(); convert_times=(); inside=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N); inside="$("$bench" "$work/x.png")" || fail "the picture did not paint: $inside"
  ours_times+=($(ms "$start"))
  start=$(date +%s%N); "$convert" "$work/x.png" "$work/x.ppm"; convert_times+=($(ms "$start"))
done
read -r shown_ms painted_ms state <<<"$inside"
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
convert_best=$(printf '%s\n' "${convert_times[@]}" | best)
echo "input: 5120x2880 PNG, $(stat -c %s "$work/x.png") bytes"
echo "annotate_open_bench: best ${ours_best} ms of ${runs} (${ours_times[*]}); last run inside the process: window shown ${shown_ms} ms, canvas ${state} ${painted_ms} ms after the open was asked"
echo "convert x.png x.ppm: best ${convert_best} ms of ${runs} (${convert_times[*]})"
awk -v a="$ours_best" -v b="$convert_best" 'BEGIN { printf "ratio ours/convert: %.2f (aim <= 1.2)\n", a / b }'

# The video drop: open to the first frame painted, against ffmpeg's first frame.
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440 -t 5 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
cat "$work/clip.mp4" >/dev/null
video_times=(); ffmpeg_times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N); inside="$("$bench" "$work/clip.mp4")" || fail "the movie's first frame did not paint: $inside"
  video_times+=($(ms "$start"))
  start=$(date +%s%N); ffmpeg -loglevel error -y -i "$work/clip.mp4" -frames:v 1 "$work/out.png"; ffmpeg_times+=($(ms "$start"))
done
read -r shown_ms painted_ms state <<<"$inside"
video_best=$(printf '%s\n' "${video_times[@]}" | best)
ffmpeg_best=$(printf '%s\n' "${ffmpeg_times[@]}" | best)
echo "input: 5 s 1280x720 H.264 movie, $(stat -c %s "$work/clip.mp4") bytes"
echo "annotate_open_bench (movie): best ${video_best} ms of ${runs} (${video_times[*]}); last run inside the process: window shown ${shown_ms} ms, first frame ${state} ${painted_ms} ms after the open was asked"
echo "ffmpeg -i clip.mp4 -frames:v 1 out.png: best ${ffmpeg_best} ms of ${runs} (${ffmpeg_times[*]})"
awk -v a="$video_best" -v b="$ffmpeg_best" 'BEGIN { printf "ratio ours/ffmpeg: %.2f (aim <= 2.0)\n", a / b }'
