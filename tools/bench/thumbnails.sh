#!/usr/bin/env bash
# Loads 1,000 distinct 512 x 512 thumbnails from the local service through
# Kivra's own code (thumbnails_bench: RemoteImageLoader into the shared
# ImageCache, decode and square crop included) and reports resident memory
# above idle afterwards; curl fetching the same addresses (six at a time, as Qt
# opens six connections to one host) in the same run is the time peer. Not a
# test: it prints numbers.
# Usage: tools/bench/thumbnails.sh [path/to/thumbnails_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
count=1000
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target thumbnails_bench -j4 >/dev/null
  bench="$build/tests/thumbnails_bench"
fi

work="$(mktemp -d)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The local service, on loopback ports it chooses.
mkdir "$work/state"
node "$root/tools/devservice/server.js" --state "$work/state" >"$work/service.log" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 200); do grep -q '"listening"' "$work/service.log" && break; sleep 0.1; done
listening="$(grep '"listening"' "$work/service.log" | head -1)"
[ -n "$listening" ] || { echo "the local service did not start" >&2; cat "$work/service.err" >&2; exit 1; }
field() { node -pe "JSON.parse(require('fs').readFileSync(0, 'utf8'))['$1']"; }
api="$(field api <<<"$listening")"
uid="$(field id <<<"$(curl -sf -X POST -H 'Content-Type: application/json' -d '{}' "$api/__test/users")")"

# One warm-up address, then the thousand.
"$bench" seed "$api" "$uid" $((count + 1)) "$work/addresses.txt"
tail -n "$count" "$work/addresses.txt" | sed 's/^\(.*\)$/url = "\1"\noutput = "\/dev\/null"/' >"$work/curl.config"
curl -sf -o /dev/null "$(head -1 "$work/addresses.txt")"  # the service's files are read once

best() { sort -n | head -1; }
ours_times=(); curl_times=(); above=(); peaks=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  curl -sf --no-progress-meter --parallel --parallel-max 6 -K "$work/curl.config"
  curl_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  read -r ms shown idle after peak cost < <("$bench" load "$work/addresses.txt")
  [ "$shown" = "$count" ] || { echo "only $shown of $count thumbnails were shown" >&2; exit 1; }
  ours_times+=("$ms")
  above+=($(( (after - idle) / 1024 )))
  peaks+=($(( (peak - idle) / 1024 )))
done
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
curl_best=$(printf '%s\n' "${curl_times[@]}" | best)
above_worst=$(printf '%s\n' "${above[@]}" | sort -n | tail -1)
peak_worst=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
echo "${count} distinct 512 x 512 JPEG thumbnails over loopback"
echo "curl (6 in parallel, fetch only):      best ${curl_best} ms of ${runs} (${curl_times[*]})"
echo "Kivra RemoteImageLoader (fetch+decode+crop+cache+show): best ${ours_best} ms of ${runs} (${ours_times[*]})"
awk -v a="$ours_best" -v b="$curl_best" 'BEGIN { printf "ratio Kivra time / curl time: %.2f\n", a / b }'
echo "cache cost at the end: $(( cost / 1048576 )) MB of the 64 MB limit"
echo "resident memory above idle after loading: worst ${above_worst} MB of ${runs} (${above[*]}) (aim <= 84 MB: the 64 MB limit + 20 MB)"
echo "peak resident memory above idle while loading: worst ${peak_worst} MB (${peaks[*]})"
