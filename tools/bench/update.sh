#!/usr/bin/env bash
# Compares getting a 200 MB update from the local service through Kivra's own
# code (update_bench: streamed download of the archive and its signature, CMS
# verification against the trust anchor, safe unpacking) with curl -o,
# openssl cms -verify and unzip doing the same in the same run, and reports the
# bench's peak resident memory above its idle level. Not a test: it prints numbers.
# Usage: tools/bench/update.sh [path/to/update_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target update_bench -j4 >/dev/null
  bench="$build/tests/update_bench"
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
api="$(node -pe "JSON.parse(require('fs').readFileSync(0, 'utf8')).api" <<<"$listening")"

# A 200 MB update (incompressible, so unzip moves all of it), signed by a test signer.
mkdir -p "$work/src/Kivra/bin" "$work/src/Kivra/lib"
printf '#!/bin/sh\nexit 0\n' >"$work/src/Kivra/bin/kivra"
for i in $(seq 8); do head -c 26214400 /dev/urandom >"$work/src/Kivra/lib/part$i.bin"; done
(cd "$work/src" && zip -qr -0 "$work/Kivra.200.zip" Kivra)
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out "$work/root.pem" -days 2 \
  -subj "/CN=Bench Root" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" -subj "/CN=Bench Signer" 2>/dev/null
openssl x509 -req -in "$work/signer.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -CAcreateserial \
  -out "$work/signer.pem" -days 2 2>/dev/null
openssl cms -sign -binary -in "$work/Kivra.200.zip" -signer "$work/signer.pem" -inkey "$work/signer.key" \
  -outform DER -out "$work/Kivra.200.zip.sig"
curl -sf -X PUT --data-binary @"$work/Kivra.200.zip" "$api/__test/updates/Kivra.200.zip"
curl -sf -X PUT --data-binary @"$work/Kivra.200.zip.sig" "$api/__test/updates/Kivra.200.zip.sig"
url="$api/updates/Kivra.200.zip"

best() { sort -n | head -1; }
tools_times=(); ours_times=(); above=()
for _ in $(seq "$runs"); do
  rm -rf "$work/t" "$work/o"; mkdir "$work/t" "$work/o"
  start=$(date +%s%N)
  curl -sf -o "$work/t/update.zip" "$url"
  curl -sf -o "$work/t/update.zip.sig" "$url.sig"
  openssl cms -verify -binary -inform DER -in "$work/t/update.zip.sig" -content "$work/t/update.zip" \
    -CAfile "$work/root.pem" -purpose any -out /dev/null 2>/dev/null
  unzip -o -q "$work/t/update.zip" -d "$work/t/unpacked"
  tools_times+=($(( ($(date +%s%N) - start) / 1000000 )))

  start=$(date +%s%N)
  read -r _ idle peak < <("$bench" "$url" "$work/root.pem" "$work/o")
  ours_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  above+=($(( (peak - idle) / 1024 )))
  cmp -s "$work/o/unpacked/Kivra/lib/part8.bin" "$work/src/Kivra/lib/part8.bin" || { echo "unpacked copy differs" >&2; exit 1; }
done
tools_best=$(printf '%s\n' "${tools_times[@]}" | best)
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
peak_above=$(printf '%s\n' "${above[@]}" | sort -n | tail -1)
echo "curl + openssl cms + unzip: best ${tools_best} ms of ${runs} (${tools_times[*]})"
echo "update_bench:               best ${ours_best} ms of ${runs} (${ours_times[*]})"
awk -v a="$ours_best" -v b="$tools_best" 'BEGIN { printf "ratio update_bench/tools: %.2f (aim <= 1.20)\n", a / b }'
echo "peak resident memory above idle while updating: ${peak_above} MB (aim < 64 MB)"
