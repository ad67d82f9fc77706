#!/usr/bin/env bash
# Scrolls the drops list (controller, item model and table over the drops
# collection) holding 2,000 drops with cached thumbnails under Xvfb, one step
# (a third of a row) at a time with a full repaint after each, and the same
# names in a plain QListView with rows of the same height in the same run as
# the peer. Reports the time per step of each, their ratio (aim <= 2) and
# resident memory above idle (aim < 150 MB). On a busy machine the two halves
# of one run can meet different loads: each run's own ratio is printed, and
# their median beside the ratio of the best times, and the same ratio of the
# main thread's processor time, which such a machine disturbs far less. Not a
# test: it prints numbers.
# Usage: tools/bench/dropslist.sh [path/to/dropslist_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" dropslist_bench tests/dropslist_bench
runs="${2:-3}"

start_xvfb_home

list_steps=(); plain_steps=(); ratios=(); cpu_ratios=(); above=(); peaks=()
for _ in $(seq "$runs"); do
  read -r rows steps list_ms plain_ms idle after peak plain_count list_cpu plain_cpu \
    < <(QT_QPA_PLATFORM=xcb "$bench" 2000)
  list_steps+=("$(awk -v t="$list_ms" -v s="$steps" 'BEGIN { printf "%.3f", t / s }')")
  plain_steps+=("$(awk -v t="$plain_ms" -v s="$plain_count" 'BEGIN { printf "%.3f", t / s }')")
  ratios+=("$(awk -v a="${list_steps[-1]}" -v b="${plain_steps[-1]}" 'BEGIN { printf "%.2f", a / b }')")
  cpu_ratios+=("$(awk -v a="$list_cpu" -v s="$steps" -v b="$plain_cpu" -v p="$plain_count" \
    'BEGIN { printf "%.2f", (a / s) / (b / p) }')")
  above+=($(( (after - idle) / 1024 )))
  peaks+=($(( (peak - idle) / 1024 )))
  rm -rf "$XDG_CACHE_HOME" "$XDG_DATA_HOME" && mkdir -p "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
done
best() { sort -g | head -1; }
list_best=$(printf '%s\n' "${list_steps[@]}" | best)
plain_best=$(printf '%s\n' "${plain_steps[@]}" | best)
echo "${rows} drops in the list, ${steps} scroll steps of a third of a row, repainted after each"
echo "plain QListView of the names: best ${plain_best} ms per step of ${runs} (${plain_steps[*]})"
echo "Kivra drops list:             best ${list_best} ms per step of ${runs} (${list_steps[*]})"
awk -v a="$list_best" -v b="$plain_best" 'BEGIN { printf "ratio Kivra time / QListView time, best of each: %.2f (aim <= 2)\n", a / b }'
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "ratio within each run: median ${median} (${ratios[*]}) (aim <= 2)"
cpu_median=$(printf '%s\n' "${cpu_ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "ratio of the main thread's processor time per step within each run: median ${cpu_median} (${cpu_ratios[*]})"
echo "resident memory above idle after scrolling: worst $(printf '%s\n' "${above[@]}" | sort -n | tail -1) MB (${above[*]}) (aim < 150 MB)"
echo "peak resident memory above idle: worst $(printf '%s\n' "${peaks[@]}" | sort -n | tail -1) MB (${peaks[*]})"
