#!/usr/bin/env bash
# Measures how long kivra takes to show its status item under Xvfb, and its
# resident memory at idle 5 s later. Not a test: it prints numbers.
# Usage: tools/bench/startup.sh [path/to/kivra] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kivra="${1:-$root/build/source/kivra}"
runs="${2:-5}"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

for run in $(seq "$runs"); do
  rm -rf "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/runtime"
  make_home
  logs="$XDG_STATE_HOME/Kivra/Logs"
  t0=$(date +%s%N)
  "$kivra" >/dev/null 2>&1 &
  app=$!
  until grep -q 'status item shown' "$logs"/kivra-*.log 2>/dev/null; do sleep 0.002; done
  t1=$(date +%s%N)
  sleep 5
  rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  kill -TERM "$app"; wait "$app" || true
  printf 'run %d: ready in %d ms, resident %.1f MB at idle\n' "$run" $(( (t1 - t0) / 1000000 )) "$(echo "$rss_kb" | awk '{print $1/1024}')"
done
