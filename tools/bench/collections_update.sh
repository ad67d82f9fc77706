#!/usr/bin/env bash
# Times store updates of the collections tab holding 500 collections, one of
# them expanded with 200 drops (each update reloads the table, making its
# rows anew, and repaints it under Xvfb), against refilling a plain
# QListWidget with the same 500 names and repainting it, in the same run.
# Reports the time per update of each and their ratio (aim <= 1.2). Not a
# test: it prints numbers.
# Usage: tools/bench/collections_update.sh [path/to/collections_update_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" collections_update_bench tests/collections_update_bench
runs="${2:-3}"

start_xvfb_home

tab_steps=(); peer_steps=()
for _ in $(seq "$runs"); do
  read -r collections drops updates tab_ms peer_ms < <(QT_QPA_PLATFORM=xcb "$bench" 500 200 50 2>/dev/null)
  tab_steps+=("$(awk -v t="$tab_ms" -v n="$updates" 'BEGIN { printf "%.3f", t / n }')")
  peer_steps+=("$(awk -v t="$peer_ms" -v n="$updates" 'BEGIN { printf "%.3f", t / n }')")
done
best() { sort -g | head -1; }
tab_best=$(printf '%s\n' "${tab_steps[@]}" | best)
peer_best=$(printf '%s\n' "${peer_steps[@]}" | best)
echo "${collections} collections, one expanded with ${drops} drops, ${updates} store updates, repainted after each"
echo "QListWidget refilled with the names: best ${peer_best} ms per update of ${runs} (${peer_steps[*]})"
echo "Kivra collections tab:               best ${tab_best} ms per update of ${runs} (${tab_steps[*]})"
awk -v a="$tab_best" -v b="$peer_best" 'BEGIN { printf "ratio tab/QListWidget: %.2f (aim <= 1.2)\n", a / b }'
