#!/usr/bin/env bash
# Compares checksum validation of a 1 GiB file through Kivra's own code
# (md5_bench, VeskFileMD5) with md5sum on the same file in the same run, and
# reports the bench's peak resident memory above its idle level. Not a test:
# it prints numbers.
# Usage: tools/bench/md5.sh [path/to/md5_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target md5_bench -j4 >/dev/null
  bench="$build/tests/md5_bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/one-gib.bin"
head -c 1073741824 /dev/urandom >"$file"
cat "$file" >/dev/null  # both sides read from the page cache

best() { sort -n | head -1; }

expected="$(md5sum "$file" | cut -d' ' -f1)"
got="$("$bench" "$file" plain | cut -d' ' -f1)"
[ "$got" = "$expected" ] || { echo "md5 mismatch: $got vs $expected" >&2; exit 1; }

sum_times=(); ours_times=(); multipart_times=(); above=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N); md5sum "$file" >/dev/null; sum_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  # Whole process, start to exit, as for md5sum.
  start=$(date +%s%N); read -r _ _ idle peak < <("$bench" "$file" plain)
  ours_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  above+=($(( (peak - idle) / 1024 )))
  start=$(date +%s%N); read -r _ _ idle peak < <("$bench" "$file" multipart)
  multipart_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  above+=($(( (peak - idle) / 1024 )))
done
sum_best=$(printf '%s\n' "${sum_times[@]}" | best)
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
multipart_best=$(printf '%s\n' "${multipart_times[@]}" | best)
peak_above=$(printf '%s\n' "${above[@]}" | sort -n | tail -1)
echo "md5sum:            best ${sum_best} ms of ${runs} (${sum_times[*]})"
echo "VeskFileMD5 plain: best ${ours_best} ms of ${runs} (${ours_times[*]})"
echo "VeskFileMD5 parts: best ${multipart_best} ms of ${runs} (${multipart_times[*]})"
awk -v a="$ours_best" -v b="$sum_best" 'BEGIN { printf "ratio plain/md5sum: %.2f (aim <= 1.05)\n", a / b }'
echo "peak resident memory above idle while hashing: ${peak_above} MB (aim < 64 MB)"
