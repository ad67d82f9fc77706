#!/usr/bin/env bash
# Compares a multipart upload of a 256 MiB file to the local object store by
# Kivra's own code (upload_bench, MultipartUploadManager) with the AWS SDK for
# JavaScript's Upload (@aws-sdk/lib-storage) in the same run, with the same
# part size and 10 parts in flight, and reports the bench's peak resident
# memory above its idle level while it uploads a 1 GiB file. Not a test: it
# prints numbers.
# Usage: tools/bench/upload.sh [path/to/upload_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-upload"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target upload_bench -j4 >/dev/null
  bench="$build/tests/upload_bench"
fi
[ -d "$root/tools/bench/node_modules/@aws-sdk/lib-storage" ] || (cd "$root/tools/bench" && npm ci --no-audit --no-fund >/dev/null)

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
s3="$(field s3 <<<"$listening")"
bucket="$(field bucket <<<"$listening")"
user="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"plan_code":"business"}' "$api/__test/users")"
uid="$(field id <<<"$user")"; email="$(field email <<<"$user")"; token="$(field access_token <<<"$user")"

small="$work/upload-256mib.bin"
big="$work/upload-1gib.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$small"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$big"
cat "$small" "$big" >/dev/null  # both sides read from the page cache

best() { sort -n | head -1; }
ours_times=(); sdk_times=()
part=0
for i in $(seq "$runs"); do
  read -r ms _ _ part < <("$bench" "$api" "$uid" "$email" "$token" "$small")
  ours_times+=("$ms")
  ms="$(cd "$root/tools/bench" && node sdk_upload.mjs "$s3" "$bucket" "bench/sdk-$i.bin" "$small" "$part" 10 2>>"$work/sdk.err")"
  sdk_times+=("$ms")
done
read -r big_ms idle peak _ < <("$bench" "$api" "$uid" "$email" "$token" "$big")

ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
sdk_best=$(printf '%s\n' "${sdk_times[@]}" | best)
echo "part size ${part} bytes, 10 parts in flight, 256 MiB over loopback"
echo "Kivra MultipartUploadManager: best ${ours_best} ms of ${runs} (${ours_times[*]})"
echo "AWS SDK lib-storage Upload:   best ${sdk_best} ms of ${runs} (${sdk_times[*]})"
awk -v a="$sdk_best" -v b="$ours_best" 'BEGIN { printf "ratio SDK time / Kivra time: %.2f (aim >= 1.0)\n", a / b }'
echo "1 GiB upload: ${big_ms} ms; peak resident memory above idle: $(( (peak - idle) / 1024 )) MB (aim < 100 MB)"
