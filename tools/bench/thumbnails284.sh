#!/usr/bin/env bash
# 284-point thumbnails of local files through Kivra's own code
# (thumbnails284_bench: KivraThumbnailGenerator), against the usual tools on
# the same files in the same run:
#  - 100 JPEG photos of 4000 x 3000, against ImageMagick's
#    `convert <file> -thumbnail 284x284 <out>` (aim <= 1.0x);
#  - the first frame of 20 MP4 files of 1920 x 1080, against
#    `ffmpeg -frames:v 1` with the same centred square crop and scale (aim <= 1.0x).
# Each side works through the files one after the other. Not a test: it prints numbers.
# Usage: tools/bench/thumbnails284.sh [path/to/thumbnails284_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" thumbnails284_bench tests/thumbnails284_bench
runs="${2:-3}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos" "$work/videos" "$work/out"

# 100 distinct photos (a moving test pattern) and 20 short videos.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=4000x3000:rate=25" -frames:v 100 -q:v 3 \
  "$work/photos/photo%03d.jpg"
codec=mpeg4
ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264 && codec=libx264
for i in $(seq -w 1 20); do
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -t 2 -c:v "$codec" -pix_fmt yuv420p \
    "$work/videos/clip$i.mp4"
done
photos=("$work"/photos/*.jpg)
videos=("$work"/videos/*.mp4)

now() { date +%s%N; }
best() { sort -n | head -1; }
ours_photos=(); magick_photos=(); ours_videos=(); ffmpeg_videos=()
for _ in $(seq "$runs"); do
  read -r ms made < <("$bench" "${photos[@]}")
  [ "$made" = "${#photos[@]}" ] || { echo "only $made of ${#photos[@]} photo thumbnails were made" >&2; exit 1; }
  ours_photos+=("$ms")
  start=$(now)
  for f in "${photos[@]}"; do convert "$f" -thumbnail 284x284 "$work/out/$(basename "$f" .jpg).png"; done
  magick_photos+=($(( ($(now) - start) / 1000000 )))

  read -r ms made < <("$bench" "${videos[@]}")
  [ "$made" = "${#videos[@]}" ] || { echo "only $made of ${#videos[@]} video thumbnails were made" >&2; exit 1; }
  ours_videos+=("$ms")
  start=$(now)
  for f in "${videos[@]}"; do
    ffmpeg -nostdin -v error -y -i "$f" -frames:v 1 \
      -vf "crop='min(iw,ih)':'min(iw,ih)',scale=284:284:flags=area" "$work/out/$(basename "$f" .mp4).png"
  done
  ffmpeg_videos+=($(( ($(now) - start) / 1000000 )))
done
op=$(printf '%s\n' "${ours_photos[@]}" | best)
mp=$(printf '%s\n' "${magick_photos[@]}" | best)
ov=$(printf '%s\n' "${ours_videos[@]}" | best)
fv=$(printf '%s\n' "${ffmpeg_videos[@]}" | best)
echo "100 JPEG photos of 4000 x 3000 -> 284 x 213"
echo "ImageMagick convert -thumbnail 284x284: best ${mp} ms of ${runs} (${magick_photos[*]})"
echo "Kivra KivraThumbnailGenerator:          best ${op} ms of ${runs} (${ours_photos[*]})"
awk -v a="$op" -v b="$mp" 'BEGIN { printf "ratio Kivra time / ImageMagick time: %.2f (aim <= 1.0)\n", a / b }'
echo "first frames of 20 MP4 files of 1920 x 1080 ($codec) -> 284 x 284"
echo "ffmpeg -frames:v 1 with crop and scale: best ${fv} ms of ${runs} (${ffmpeg_videos[*]})"
echo "Kivra KivraThumbnailGenerator:          best ${ov} ms of ${runs} (${ours_videos[*]})"
awk -v a="$ov" -v b="$fv" 'BEGIN { printf "ratio Kivra time / ffmpeg time: %.2f (aim <= 1.0)\n", a / b }'
