#!/usr/bin/env bash
# Scrolling capture's image work against ImageMagick on the same files in the
# same run, whole processes timed from start to exit:
#  - stitching 200 JPEG frames of 1200x120 (stitch_bench: ffmpeg's vstack)
#    against `convert -append`;
#  - one likeness of two 1920x400 strips and one movement measure of two
#    1920x800 grabs, each against `compare -metric RMSE` on the pair;
#  - a capture step split into its waits, its grab (kivra-screencapture on a
#    private Xvfb) and its measure.
# Not a test: it prints numbers. Usage: tools/bench/stitch.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-}"
runs="${2:-3}"
if [ -z "$build" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target stitch_bench kivra-screencapture -j4 >/dev/null
fi
bench="$build/tests/stitch_bench"
tool="$build/source/kivra-screencapture"
convert=/usr/bin/convert
compare=/usr/bin/compare
if [ ! -x "$convert" ]; then
  apt-get install -y imagemagick >/dev/null
fi
work="$(mktemp -d)"
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# Debian's ImageMagick policy stops at 16000 rows; the stitched page has 24000.
mkdir -p "$work/magick"
cat >"$work/magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="disk" value="4GiB"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH="$work/magick"

# 200 busy frames: ffmpeg's moving test pattern, 1200x120 each.
mkdir -p "$work/frames"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1200x120 -frames:v 200 -q:v 3 -start_number 0 "$work/frames/%d.jpg"

best() { sort -n | head -1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
frames=()
for i in $(seq 0 199); do frames+=("$work/frames/$i.jpg"); done

ours=(); theirs=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N); "$bench" stitch "$work/frames" 199 >/dev/null; ours+=($(ms "$start"))
  start=$(date +%s%N); "$convert" "${frames[@]}" -append "$work/convert.jpg"; theirs+=($(ms "$start"))
done
o=$(printf '%s\n' "${ours[@]}" | best); t=$(printf '%s\n' "${theirs[@]}" | best)
echo "stitch 200 x 1200x120 JPEG: stitch_bench best ${o} ms (${ours[*]}), convert -append best ${t} ms (${theirs[*]})"
awk -v a="$o" -v b="$t" 'BEGIN { printf "ratio stitch ours/convert: %.2f (aim <= 1.0)\n", a / b }'

# Pairs: two neighbouring strips, two grabs 37 rows apart.
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1920x1200 -frames:v 1 "$work/screen.png"
"$convert" "$work/screen.png" -crop 1920x400+0+0 +repage "$work/strip-a.png"
"$convert" "$work/screen.png" -crop 1920x400+0+400 +repage "$work/strip-b.png"
"$convert" "$work/screen.png" -crop 1920x800+0+0 +repage "$work/grab-a.png"
"$convert" "$work/screen.png" -crop 1920x800+0+37 +repage "$work/grab-b.png"
pair() {
  local mode="$1" a="$2" b="$3" ours=() theirs=() answer=""
  for _ in $(seq "$runs"); do
    start=$(date +%s%N); answer="$("$bench" "$mode" "$a" "$b")"; ours+=($(ms "$start"))
    start=$(date +%s%N); "$compare" -metric RMSE "$a" "$b" null: 2>/dev/null || true; theirs+=($(ms "$start"))
  done
  o=$(printf '%s\n' "${ours[@]}" | best); t=$(printf '%s\n' "${theirs[@]}" | best)
  echo "$mode: stitch_bench best ${o} ms (answer ${answer#* }), compare -metric RMSE best ${t} ms"
  awk -v a="$o" -v b="$t" -v m="$mode" -v aim="$4" 'BEGIN { printf "ratio %s ours/compare: %.2f (aim <= %s)\n", m, a / b, aim }'
}
pair similarity "$work/strip-b.png" "$work/strip-a.png" 0.5
pair movement "$work/grab-a.png" "$work/grab-b.png" 1.0

# One step: the fixed waits, a grab of the 1920x800 area and its measure.
Xvfb :97 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
grab_times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N); DISPLAY=:97 "$tool" -R0,0,1920,800 -x -t png "$work/grab.png"; grab_times+=($(ms "$start"))
done
g=$(printf '%s\n' "${grab_times[@]}" | best)
m=$("$bench" movement "$work/grab-a.png" "$work/grab-b.png" | awk '{ printf "%d", $1 * 1000 }')
echo "step: wait before the scroll 200 ms, wait before the grab 100 ms, grab ${g} ms, measure ${m} ms; total $((300 + g + m)) ms"
