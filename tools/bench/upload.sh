#!/usr/bin/env bash
# Compares a multipart upload of a 256 MiB file to the local object store by
# Kivra's own code (upload_bench, MultipartUploadManager) with the AWS SDK for
# JavaScript's Upload (@aws-sdk/lib-storage) in the same run, with the same
# part size and 10 parts in flight, and reports the bench's peak resident
# memory above its idle level while it uploads a 1 GiB file. Not a test: it
# prints numbers.
# Usage: tools/bench/upload.sh [path/to/upload_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" upload_bench tests/upload_bench
runs="${2:-3}"
# The SDK is installed from tools/bench's lock file into a folder outside the
# repository (kept between runs, one per lock file), and sdk_upload.mjs runs
# from there, where it finds it.
sdk="${XDG_CACHE_HOME:-$HOME/.cache}/kivra-bench/sdk-$(sha256sum "$root/tools/bench/package-lock.json" | cut -c1-16)"
if [ ! -d "$sdk/node_modules/@aws-sdk/lib-storage" ]; then
  mkdir -p "$sdk"
  cp "$root/tools/bench/package.json" "$root/tools/bench/package-lock.json" "$sdk/"
  (cd "$sdk" && npm ci --no-audit --no-fund >/dev/null) ||
    { echo "not measured: the AWS SDK could not be installed into $sdk" >&2; exit 1; }
fi
cp "$root/tools/bench/sdk_upload.mjs" "$sdk/"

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
  ms="$(node "$sdk/sdk_upload.mjs" "$s3" "$bucket" "bench/sdk-$i.bin" "$small" "$part" 10 2>>"$work/sdk.err")"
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

# Where the time of the 256 MiB uploads goes, from the store's request log
# ("<time> s3 <method> <path> <status> <ms>ms", the time at the answer's end):
# the parts (first part sent to last part stored), the wait from the last part
# to the start of the assembly request, and the assembly (the store joining
# the parts). Kivra completes through the service, which sends each of its
# requests no earlier than 1 s after it was queued; the SDK asks the store
# directly.
awk '
function at(stamp,  t) { split(substr(stamp, 12, 12), t, ":"); return t[1] * 3600 + t[2] * 60 + t[3]; }
$2 == "s3" && $4 ~ /(upload-256mib\.bin|\/bench\/sdk-[0-9]+\.bin)$/ {
  key = $4; end = at($1); ms = $NF; sub(/ms$/, "", ms); start = end - ms / 1000;
  if ($3 == "PUT") {
    if (!(key in first) || start < first[key]) first[key] = start;
    if (!(key in last) || end > last[key]) last[key] = end;
  } else if ($3 == "POST" && key in last) { assembly[key] = start; took[key] = ms / 1000; }
}
END {
  for (key in assembly) {
    side = key ~ /\/bench\/sdk-/ ? "sdk" : "kivra";
    n[side]++; parts[side] += last[key] - first[key];
    wait[side] += assembly[key] - last[key]; joined[side] += took[key];
  }
  printf "where the time goes (mean of each side'"'"'s runs, from the store'"'"'s log):\n";
  split("kivra sdk", sides, " "); label["kivra"] = "Kivra"; label["sdk"] = "SDK  ";
  for (i = 1; i <= 2; i++) {
    s = sides[i]; if (!n[s]) continue;
    printf "  %s parts %.2f s, last part to assembly %.2f s, assembly %.2f s\n",
      label[s], parts[s] / n[s], wait[s] / n[s], joined[s] / n[s];
  }
  if (n["kivra"] && n["sdk"] && parts["kivra"] > 0)
    printf "  parts alone, SDK time / Kivra time: %.2f\n", (parts["sdk"] / n["sdk"]) / (parts["kivra"] / n["kivra"]);
}' "$work/service.err"
