#!/usr/bin/env bash
# Times handing a 1 GiB file over with kivrashare (from its start to the start
# of the kivra it hands the address to: the copy into the hand-over folder and
# the pasteboard write) against cp of the same file into the same folder in the same run,
# and reports kivrashare's peak resident memory. The hand-over folder lies in
# a private runtime folder on tmpfs, as $XDG_RUNTIME_DIR does on most systems.
# A stand-in kivra beside the copy of kivrashare takes the address (and notes
# that it started), so no Kivra starts. Not a test: it prints numbers.
# Usage: tools/bench/share.sh [path/to/kivrashare] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
share="${1:-}"
runs="${2:-3}"
if [ -z "$share" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kivrashare -j4 >/dev/null
  share="$build/source/kivrashare"
fi
work="$(mktemp -d)"
runtime="$(mktemp -d /dev/shm/kivra-share-bench-XXXXXX)"
trap 'rm -rf "$work" "$runtime"' EXIT
mkdir -p "$work/bin"
cp "$share" "$work/bin/kivrashare"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s/launched"\n' "$work" >"$work/bin/kivra"
chmod +x "$work/bin/kivra"
export XDG_RUNTIME_DIR="$runtime"
chmod 700 "$runtime"

file="$work/one-gib.bin"
head -c 1073741824 /dev/urandom >"$file"
cat "$file" >/dev/null  # both sides read from the page cache
handover="$runtime/kivra/KivraPasteboard/handover"

best() { sort -n | head -1; }
# hand_over <file>: kivrashare's time from start to the stand-in kivra's start
# in ms; its peak resident memory (KiB) is added to $work/peaks, read while it
# waits after the hand-over.
hand_over() {
  local start pid launched=""
  rm -f "$work/launched"
  start=$(date +%s%N)
  "$work/bin/kivrashare" "$1" 2>"$work/share.err" >/dev/null &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [ -s "$work/launched" ]; then
      launched=$(( ($(date +%s%N) - start) / 1000000 ))
      awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" >>"$work/peaks"
      break
    fi
    sleep 0.002
  done
  wait "$pid"
  [ -n "$launched" ] || { echo "kivrashare did not hand over" >&2; cat "$work/share.err" >&2; exit 1; }
  echo "$launched"
}

# The fixed cost: starting, the hand-over folder and the pasteboard, for one byte.
printf x >"$work/one-byte"
small_times=()
for _ in $(seq "$runs"); do small_times+=("$(hand_over "$work/one-byte")"); done
rm -rf "$handover"/share-*

cp_times=(); share_times=()
for _ in $(seq "$runs"); do
  mkdir -p "$handover"
  start=$(date +%s%N); cp "$file" "$handover/cp.bin"; cp_times+=($(( ($(date +%s%N) - start) / 1000000 )))
  rm -f "$handover/cp.bin"

  share_times+=("$(hand_over "$file")")
  copy="$(ls -d "$handover"/share-*/one-gib.bin)"
  cmp -s "$copy" "$file" || { echo "the copy differs" >&2; exit 1; }
  rm -rf "$handover"/share-*
done

cp_best=$(printf '%s\n' "${cp_times[@]}" | best)
share_best=$(printf '%s\n' "${share_times[@]}" | best)
peak=$(sort -n "$work/peaks" | tail -1)
echo "cp of 1 GiB into the hand-over folder: ${cp_best} ms (runs: ${cp_times[*]})"
echo "kivrashare hand-over of 1 GiB:         ${share_best} ms (runs: ${share_times[*]})"
echo "kivrashare hand-over of 1 byte:         $(printf '%s\n' "${small_times[@]}" | best) ms (start-up and pasteboard)"
awk -v a="$share_best" -v b="$cp_best" 'BEGIN { printf "ratio kivrashare / cp: %.2f (aim: 1.05 or less)\n", a / b }'
echo "kivrashare peak resident memory: $(( peak / 1024 )) MiB (${peak} KiB; aim: under 30 MB)"
