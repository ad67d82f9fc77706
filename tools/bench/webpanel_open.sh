#!/usr/bin/env bash
# Compares the first opening of the main window's web panel (the sign-in
# module loaded on the way) until the onboarding-steps page is painted with a
# bare QWebEngineView loading the same address, each in a fresh process,
# alternating, under Xvfb against the local service. Not a test: it prints
# numbers. Aim: panel/bare <= 1.5.
# Usage: tools/bench/webpanel_open.sh [path/to/webpanel_open_bench] [runs]
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"
use_bench "${1:-}" webpanel_open_bench source/webpanel_open_bench kivra_signin
runs="${2:-5}"
start_service_user

panel_times=(); bare_times=(); unpainted=0
for _ in $(seq "$runs"); do
  read -r ms painted <<<"$("$bench" bare "$api" "$token" "$uid" "$(user_field email)" 2>/dev/null)"
  bare_times+=("$ms"); [ "$painted" = 1 ] || unpainted=1
  read -r ms painted <<<"$("$bench" panel "$api" "$token" "$uid" "$(user_field email)" 2>/dev/null)"
  panel_times+=("$ms"); [ "$painted" = 1 ] || unpainted=1
done
best() { printf '%s\n' "$@" | sort -n | head -1; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
panel_best=$(best "${panel_times[@]}"); bare_best=$(best "${bare_times[@]}")
echo "web panel, first opening: best ${panel_best} ms, median $(median "${panel_times[@]}") ms of ${runs} (${panel_times[*]})"
echo "bare QWebEngineView:      best ${bare_best} ms, median $(median "${bare_times[@]}") ms of ${runs} (${bare_times[*]})"
[ "$unpainted" = 0 ] || echo "note: some runs saw no paint after the load; their load's end was taken"
awk -v a="$panel_best" -v b="$bare_best" 'BEGIN { if (b < 1) b = 1; printf "ratio panel/bare: %.2f (aim <= 1.5)\n", a / b }'
