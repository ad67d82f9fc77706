#!/usr/bin/env bash
# Compares the Permissions pane's five answers (permissions_bench, main thread,
# median of 20) with one `pactl info` against the same private PulseAudio
# server (median of 20), on a private Xvfb, in the same run. Not a test: it
# prints numbers.
# Usage: tools/bench/permissions.sh [path/to/permissions_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-20}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target permissions_bench -j4 >/dev/null
  bench="$build/tests/permissions_bench"
fi
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp +extension XTEST >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"

mkdir -p "$work/home"
HOME="$work/home" XDG_RUNTIME_DIR="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix socket=$work/native" -L module-null-sink >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/native" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$work/native" DISPLAY="$display"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

pactl_times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N); pactl info >/dev/null; pactl_times+=("$(( ($(date +%s%N) - start) / 1000 ))")
done
pactl_ms=$(printf '%s\n' "${pactl_times[@]}" | median | awk '{ printf "%.3f", $1 / 1000 }')
read -r ours_ms answers < <(QT_QPA_PLATFORM=offscreen "$bench" "$runs")
echo "pactl info:            median ${pactl_ms} ms of ${runs}"
echo "five answers (${answers}): median ${ours_ms} ms of ${runs}"
awk -v a="$ours_ms" -v b="$pactl_ms" 'BEGIN { printf "ratio answers/pactl: %.2f (aim <= 1.5)\n", a / b }'
