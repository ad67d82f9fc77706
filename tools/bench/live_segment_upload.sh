#!/usr/bin/env bash
# Times live segment uploads from a segment's close to the store's 201 over
# loopback: Kivra's HLSUploader (live_segment_upload_bench: the segment job,
# the storage form POST, the service's stream form route) against curl POSTing
# the same files to the same form in the same run. Segments are 4 s of
# 1920x1080 H.264 at 2 Mbit/s with AAC, made by ffmpeg. Prints both medians and
# their ratio. Not a test.
# Usage: tools/bench/live_segment_upload.sh [path/to/live_segment_upload_bench] [segments]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
count="${2:-15}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target live_segment_upload_bench -j4 >/dev/null
  bench="$build/tests/live_segment_upload_bench"
fi

work="$(mktemp -d)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

mkdir "$work/state"
node "$root/tools/devservice/server.js" --state "$work/state" >"$work/service.log" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 200); do grep -q '"listening"' "$work/service.log" && break; sleep 0.1; done
listening="$(grep '"listening"' "$work/service.log" | head -1)"
[ -n "$listening" ] || { echo "the local service did not start" >&2; cat "$work/service.err" >&2; exit 1; }
field() { node -pe "JSON.parse(require('fs').readFileSync(0, 'utf8'))$1"; }
api="$(field "['api']" <<<"$listening")"
user="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"plan_code":"business"}' "$api/__test/users")"
uid="$(field "['id']" <<<"$user")"; email="$(field "['email']" <<<"$user")"; token="$(field "['access_token']" <<<"$user")"

rec="$work/recording"
mkdir "$rec"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=15 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t $((count * 4)) -c:v libx264 -preset ultrafast -b:v 2M -g 30 -bf 0 -c:a aac -b:a 64k \
  -f hls -hls_time 4 -hls_list_size 0 -hls_flags omit_endlist -hls_segment_filename "$rec/part%05d.ts" "$rec/ScreenRecording.m3u8"
cat "$rec"/*.ts >/dev/null  # both sides read from the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours="$("$bench" "$api" "$uid" "$email" "$token" "$rec")"

# curl: the same files to a stream drop's form, one at a time.
created="$(curl -sf -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"name":"Curl.m3u8","file_size":0,"action_type":"vi","content_type":"application/x-mpegURL"}' "$api/api/v4/items")"
form="$(field "['url']" <<<"$created")"; key="$(field "['s3']['key']" <<<"$created")"
theirs=""
for file in "$rec"/part*.ts; do
  seconds="$(curl -sf -o /dev/null -w '%{time_total}' -F "key=$key" -F success_action_status=201 \
    -F "file=@$file;type=video/MP2T" "$form")"
  theirs+="$(awk -v s="$seconds" 'BEGIN { printf "%.2f", s * 1000 }')"$'\n'
done

ours_median="$(median <<<"$ours")"
curl_median="$(median <<<"${theirs%$'\n'}")"
size_kb=$(( $(cat "$rec"/part*.ts | wc -c) / $(ls "$rec"/part*.ts | wc -l) / 1024 ))
echo "segments: $(ls "$rec"/part*.ts | wc -l) of about $size_kb KiB"
echo "segment close -> store 201, median: kivra ${ours_median} ms, curl ${curl_median} ms"
awk -v a="$ours_median" -v b="$curl_median" 'BEGIN { printf "ratio kivra/curl: %.2f\n", a / b }'
