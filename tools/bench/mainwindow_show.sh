#!/usr/bin/env bash
# Compares showing the main window signed in with 10 drops (the status item's
# toggle to the end of the first paint, mainwindow_show_bench) with showing a
# bare widget of the same size (its show() to the end of its first paint) in the
# same run, under Xvfb against the local service; and
# checks that no web engine was loaded on the way. Not a test: it prints numbers.
# With KIVRA_BENCH_PROFILE=1 each run is recorded by `perf record`, and the
# functions the window's shows spent their samples in (self time, the
# window's process only) are printed, most first.
# Usage: tools/bench/mainwindow_show.sh [path/to/mainwindow_show_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" mainwindow_show_bench tests/mainwindow_show_bench
runs="${2:-3}"
start_service_user
for _ in $(seq 10); do
  node -e '
    fetch(process.argv[1] + "/__test/items", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({user_id: Number(process.argv[2])})}).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' \
    "$api" "$uid"
done

window_times=(); bare_times=(); engine=0
profile="${KIVRA_BENCH_PROFILE:-}"
for run in $(seq "$runs"); do
  profiler=()
  [ -n "$profile" ] && profiler=(perf record -q -k CLOCK_MONOTONIC -F 20000 -o "$work/perf.$run" --)
  read -r window_ms bare_ms loaded <<<"$(KIVRA_BENCH_SHOW_TIMES="$work/show.$run" \
    "${profiler[@]}" "$bench" "$api" "$token" "$uid" "$(user_field email)" 10)"
  [ -n "$profile" ] && perf script -i "$work/perf.$run" --time "$(cat "$work/show.$run")" \
    -F pid,ip,sym,dso 2>/dev/null >>"$work/show-samples"
  window_times+=("$window_ms"); bare_times+=("$bare_ms"); [ "$loaded" = 1 ] && engine=1
done
best() { printf '%s\n' "$@" | sort -n | head -1; }
window_best=$(best "${window_times[@]}"); bare_best=$(best "${bare_times[@]}")
echo "main window, 10 drops: best ${window_best} ms of ${runs} (${window_times[*]})"
echo "bare widget:           best ${bare_best} ms of ${runs} (${bare_times[*]})"
echo "web engine loaded while showing signed in: $([ "$engine" = 1 ] && echo yes || echo no)"
if [ -n "$profile" ]; then
  echo "samples of the window's shows by function (self):"
  # One line per sample, "<pid> <address> <function> (<library>)"; the bench's
  # pid is the most common one.
  awk '{ pid = $1; $1 = $2 = ""; n[pid]++; s[pid, $0]++ } END {
      for (p in n) if (n[p] > top) { top = n[p]; main = p }
      for (k in s) { split(k, part, SUBSEP); if (part[1] == main) printf "%6.2f%% %s\n", 100 * s[k] / top, part[2] }
    }' "$work/show-samples" | sort -rn | head -40
fi
awk -v a="$window_best" -v b="$bare_best" 'BEGIN { if (b < 0.01) b = 0.01; printf "ratio window/bare: %.2f (aim <= 2.0)\n", a / b }'
