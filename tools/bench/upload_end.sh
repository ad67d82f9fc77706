#!/usr/bin/env bash
# How long the end of a 1 GiB multipart upload holds the main thread: the
# whole upload pipeline (upload_end_bench) sends the file to the local
# service while a 2 ms timer samples how late the event loop runs; the largest
# lateness from 90 % of the bytes until the drop's cache file is in place is
# the figure (aim: 16 ms or less). On a busy machine a tick is also late while
# the main thread, ready to run, waits for a processor, or while the whole
# (virtual) machine stops: the program's own stall leaves out the larger of the
# thread's run-queue wait (from the kernel) and the lateness of an idle thread
# alongside, about what the stall would be on a machine of its own, and is the
# one the aim is for; the whole lateness is printed beside it. Beside them,
# in the same run, a plain copy of the file with cp: what a whole-file copy on
# the main thread would hold it for. Release build. Not a test: it prints
# numbers.
# KIVRA_BENCH_BLOCK_MS=<ms> holds the main thread that long when the upload
# completes, to see the figure catch such a stall.
# Usage: tools/bench/upload_end.sh [path/to/upload_end_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" upload_end_bench tests/upload_end_bench
runs="${2:-3}"
start_service_user
# A plan whose files may be this large.
node -e '
  fetch(process.argv[1] + "/__test/users", {method: "POST", headers: {"content-type": "application/json"},
    body: JSON.stringify({plan_code: "business"})}).then(r => r.json()).then(j => console.log(JSON.stringify(j)));' \
  "$api" >"$work/user.json"
user="$(cat "$work/user.json")"; token="$(user_field access_token)"; uid="$(user_field id)"; email="$(user_field email)"

big="$work/upload-1gib.bin"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$big"
cat "$big" >/dev/null

best() { sort -n | head -1; }
worst() { sort -n | tail -1; }
ends=(); copies=(); befores=(); owns=(); own_befores=()
for i in $(seq "$runs"); do
  read -r ms end before samples own own_before < <(QT_QPA_PLATFORM=offscreen "$bench" "$api" "$uid" "$email" "$token" "$big")
  ends+=("$end"); befores+=("$before"); owns+=("$own"); own_befores+=("$own_before")
  start=$(date +%s%N); cp "$big" "$work/copy.bin"; sync "$work/copy.bin"; stop=$(date +%s%N)
  copies+=("$(( (stop - start) / 1000000 ))"); rm -f "$work/copy.bin"
  echo "run $i: upload ${ms} ms, ${samples} samples; largest stall at the end ${end} ms (own ${own} ms), before it ${before} ms (own ${own_before} ms)"
  rm -rf "$XDG_CACHE_HOME"/* "$HOME"/.cache 2>/dev/null || true
done
end_worst=$(printf '%s\n' "${ends[@]}" | worst)
own_worst=$(printf '%s\n' "${owns[@]}" | worst)
copy_best=$(printf '%s\n' "${copies[@]}" | best)
echo "largest main-thread stall of the program's own in the last seconds of a 1 GiB upload: ${own_worst} ms of ${runs} runs (${owns[*]}); aim <= 16 ms"
echo "largest lateness of the event loop there, waits for a processor included: ${end_worst} ms (${ends[*]}); load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) processors"
echo "cp of the same file (a whole-file copy): best ${copy_best} ms (${copies[*]})"
awk -v c="$copy_best" -v s="$own_worst" 'BEGIN { if (s < 1) s = 1; printf "ratio whole-file copy / largest own stall: %.1f\n", c / s }'
