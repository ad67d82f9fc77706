#!/usr/bin/env bash
# Compares the screenshot-folder check after a change (autoupload_bench:
# listing a folder of 20,000 entries and testing the new ones, the work done
# each time the watched folder changes) with
# `find <folder> -maxdepth 1 -type f -newer <stamp>` on the same folder in the
# same run, and reports the resident memory the watched state of the 20,000
# names takes. The check is timed inside the bench (it runs inside Kivra, not
# as a process of its own); find as a whole process. Not a test: it prints
# numbers.
# Usage: tools/bench/autoupload.sh [path/to/autoupload_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-5}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target autoupload_bench -j4 >/dev/null
  bench="$build/tests/autoupload_bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder="$work/Screenshots"
mkdir "$folder"

# 20,000 entries from before listening began, then the stamp, then what
# arrived since: a screenshot, two other files and a subfolder.
(cd "$folder" && seq -f "Screenshot from 2026-12-01 %05g.png" 1 20000 | xargs -d '\n' touch)
sleep 0.05
touch "$folder/.stamp"
sleep 0.05
printf '\x89PNG\r\n\x1a\n' >"$folder/Screenshot from 2026-12-16 10-00-00.png"
echo notes >"$folder/notes.txt"
echo more >"$folder/more.txt"
mkdir "$folder/sub"
ls -f "$folder" >/dev/null # both sides read from the cache

best() { sort -n | head -1; }

find_times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  found=$(find "$folder" -maxdepth 1 -type f -newer "$folder/.stamp" | wc -l)
  find_times+=($(( ($(date +%s%N) - start) / 1000 )))
done
read -r check_seconds ours candidate state_kb < <("$bench" "$folder" "$runs")
check_us=$(awk -v s="$check_seconds" 'BEGIN { printf "%d", s * 1000000 }')
find_best=$(printf '%s\n' "${find_times[@]}" | best)
[ "$ours" = "$found" ] || { echo "found $ours new files, find found $found" >&2; exit 1; }
echo "find -newer:      best ${find_best} us of ${runs} (${find_times[*]}), ${found} new files"
echo "check after change: best ${check_us} us of ${runs}, ${ours} new files, offered ${candidate}"
awk -v a="$check_us" -v b="$find_best" 'BEGIN { printf "ratio check/find: %.2f (aim <= 2.00)\n", a / b }'
awk -v k="$state_kb" 'BEGIN { printf "watched state of 20000 names: %.1f MB (aim < 10 MB)\n", k / 1024 }'
