#!/usr/bin/env bash
# Compares showing the main window signed in with 10 drops (the status item's
# toggle to the end of the first paint, mainwindow_show_bench) with showing a
# bare widget of the same size (its show() to the end of its first paint) in the
# same run, under Xvfb against the local service; and
# checks that no web engine was loaded on the way. Not a test: it prints numbers.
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
for _ in $(seq "$runs"); do
  read -r window_ms bare_ms loaded <<<"$("$bench" "$api" "$token" "$uid" "$(user_field email)" 10)"
  window_times+=("$window_ms"); bare_times+=("$bare_ms"); [ "$loaded" = 1 ] && engine=1
done
best() { printf '%s\n' "$@" | sort -n | head -1; }
window_best=$(best "${window_times[@]}"); bare_best=$(best "${bare_times[@]}")
echo "main window, 10 drops: best ${window_best} ms of ${runs} (${window_times[*]})"
echo "bare widget:           best ${bare_best} ms of ${runs} (${bare_times[*]})"
echo "web engine loaded while showing signed in: $([ "$engine" = 1 ] && echo yes || echo no)"
awk -v a="$window_best" -v b="$bare_best" 'BEGIN { if (b < 0.01) b = 0.01; printf "ratio window/bare: %.2f (aim <= 2.0)\n", a / b }'
