#!/usr/bin/env bash
# Times the annotation canvas (2560x1440 picture, 300 graphics: 10 spotlights,
# 20 pixelate areas, 50 pen strokes, 30 texts and arrows, lines, bars and
# shapes) with canvas_bench: a full repaint against painting the bare picture in
# the same widget in the same run (aim <= 5x), and one drag event on an arrow
# with its repaint against the full repaint (aim <= 1/10). Not a test: it prints
# numbers. Usage: tools/bench/canvas.sh [path/to/canvas_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target canvas_bench -j4 >/dev/null
  bench="$build/tests/canvas_bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The graphics read the user defaults: keep them away from the user's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

best_bare=""; best_full=""; best_drag=""
for _ in $(seq "$runs"); do
  read -r _ bare _ full _ drag <<<"$("$bench")"
  echo "run: bare ${bare} ms, full ${full} ms, drag ${drag} ms"
  best_bare=$(printf '%s\n' $best_bare $bare | sort -g | head -1)
  best_full=$(printf '%s\n' $best_full $full | sort -g | head -1)
  best_drag=$(printf '%s\n' $best_drag $drag | sort -g | head -1)
done
echo "best of ${runs}: bare picture ${best_bare} ms, full repaint ${best_full} ms, drag event ${best_drag} ms"
awk -v a="$best_full" -v b="$best_bare" 'BEGIN { printf "ratio full/bare: %.2f (aim <= 5.0)\n", a / b }'
awk -v a="$best_drag" -v b="$best_full" 'BEGIN { printf "ratio drag/full: %.3f (aim <= 0.1)\n", a / b }'
