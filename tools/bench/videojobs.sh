#!/usr/bin/env bash
# The video jobs against the same ffmpeg commands run straight from this
# script in the same run:
#  - a GIF of a 30 s 1280x720 recording (VeskConvertMp4ToGifJob, 6 fps at the
#    recorded width);
#  - a cut of the middle of a 5-minute 640x360 clip with audio
#    (VeskTrimVideoJob: re-encodes what is kept).
# Wall time from scheduling to the completion against the command's, and the
# resident memory the job added to the bench process at its peak.
# Not a test: it prints numbers. Usage: tools/bench/videojobs.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-}"
runs="${2:-4}"
if [ -z "$build" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target videojobs_bench -j4 >/dev/null
fi
bench="$build/tests/videojobs_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The bench keeps its settings and temporary files away from the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/recording.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30:duration=300 \
  -f lavfi -i sine=frequency=440:duration=300 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest "$work/clip.mp4"

best() { sort -n | head -1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# The job's arguments, as its log line shows them, run from here.
gif_filter="fps=6, scale=1280:-2:force_original_aspect_ratio=decrease:flags=lanczos, mpdecimate, split [a][b]; [a] palettegen=reserve_transparent=1 [p]; [b][p] paletteuse=dither=none"
cut_filter="[0:v]trim=duration=100,setpts=PTS-STARTPTS[va]; [0:v]trim=start=200:end=300,setpts=PTS-STARTPTS[vb]; [va][vb]concat=n=2:v=1:a=0[outv]; [0:a]atrim=duration=100,asetpts=PTS-STARTPTS[aa]; [0:a]atrim=start=200:end=300,asetpts=PTS-STARTPTS[ab]; [aa][ab]concat=n=2:v=0:a=1[outa]"

report() {
  local what="$1" ours="$2" theirs="$3" added="$4"
  o=$(printf '%s\n' $ours | best); t=$(printf '%s\n' $theirs | best)
  echo "$what: job best ${o} ms (${ours}), ffmpeg best ${t} ms (${theirs}); peak memory added by the job ${added} kB"
  awk -v a="$o" -v b="$t" -v m="$what" -v k="$added" \
    'BEGIN { printf "ratio %s job/ffmpeg: %.3f (aim <= 1.05); peak added %.1f MB (aim < 50)\n", m, a / b, k / 1024 }'
}

# Each run takes the two in turn, first one then the other first, so that a
# busy moment of the machine does not always fall on the same side.
run_gif_job() {
  cp "$work/recording.mp4" "$work/run.mp4" # the job deletes its movie
  read -r elapsed idle peak result < <("$bench" gif "$work/run.mp4" 1280)
  [ "$result" = "failed" ] && { echo "the GIF job failed" >&2; exit 1; }
  ours="$ours $elapsed"; added=$(( peak - idle > added ? peak - idle : added ))
}
run_gif_ffmpeg() {
  cp "$work/recording.mp4" "$work/anchor.mp4"
  start=$(date +%s%N)
  ffmpeg -hide_banner -y -loglevel error -i "$work/anchor.mp4" -filter_complex "$gif_filter" \
    -gifflags +transdiff "$work/anchor.gif"
  theirs="$theirs $(ms "$start")"
}
ours=""; theirs=""; added=0
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then run_gif_job; run_gif_ffmpeg; else run_gif_ffmpeg; run_gif_job; fi
done
report "gif 30 s 1280x720" "$ours" "$theirs" "$added"

run_cut_job() {
  read -r elapsed idle peak result < <("$bench" cut "$work/clip.mp4" 100000 200000 300000)
  [ "$result" = "failed" ] && { echo "the cut job failed" >&2; exit 1; }
  ours="$ours $elapsed"; added=$(( peak - idle > added ? peak - idle : added ))
}
run_cut_ffmpeg() {
  start=$(date +%s%N)
  ffmpeg -hide_banner -y -i "$work/clip.mp4" -filter_complex "$cut_filter" -map "[outv]" -map "[outa]" \
    -cc_stream_map "ccgroup:cc,instreamid:CC1,language:en" -acodec aac -vcodec libx264 -preset ultrafast \
    "$work/anchor-cut.mp4" 2>/dev/null
  theirs="$theirs $(ms "$start")"
}
ours=""; theirs=""; added=0
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then run_cut_job; run_cut_ffmpeg; else run_cut_ffmpeg; run_cut_job; fi
done
report "middle cut of 5 min 640x360" "$ours" "$theirs" "$added"
