#!/usr/bin/env bash
# Scrolls a drops list of 2,000 rows with cached thumbnails under Xvfb, one
# step (a third of a row) at a time with a full repaint after each, and the
# same names in a plain QListView with rows of the same height in the same run
# as the peer. Reports the time per step of each, their ratio (aim <= 3) and
# resident memory above idle (aim < 150 MB). Not a test: it prints numbers.
# Usage: tools/bench/droplist.sh [path/to/droplist_bench] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${1:-}"
runs="${2:-3}"
if [ -z "$bench" ]; then
  build="$root/build-bench-rel"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target droplist_bench -j4 >/dev/null
  bench="$build/tests/droplist_bench"
fi

work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 1280x800
make_home

per_step() { awk -v t="$1" -v s="$2" 'BEGIN { printf "%.3f", t / s }'; }
table_steps=(); list_steps=(); table_full=(); list_full=(); above=(); peaks=(); widgets=""
for _ in $(seq "$runs"); do
  read -r rows steps table_ms list_ms table_full_ms list_full_ms idle after peak widgets \
    < <(QT_QPA_PLATFORM=xcb "$bench" 2000)
  table_steps+=("$(per_step "$table_ms" "$steps")"); list_steps+=("$(per_step "$list_ms" "$steps")")
  table_full+=("$(per_step "$table_full_ms" "$steps")"); list_full+=("$(per_step "$list_full_ms" "$steps")")
  above+=($(( (after - idle) / 1024 )))
  peaks+=($(( (peak - idle) / 1024 )))
  rm -rf "$XDG_CACHE_HOME" "$XDG_DATA_HOME" && mkdir -p "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
done
best() { sort -g | head -1; }
table_best=$(printf '%s\n' "${table_steps[@]}" | best); list_best=$(printf '%s\n' "${list_steps[@]}" | best)
table_full_best=$(printf '%s\n' "${table_full[@]}" | best); list_full_best=$(printf '%s\n' "${list_full[@]}" | best)
echo "${rows} drops, ${steps} scroll steps of a third of a row; ${widgets} row widgets made"
echo "scrolling as shown (uncovered strip painted):"
echo "  plain QListView of the names: best ${list_best} ms per step of ${runs} (${list_steps[*]})"
echo "  Kivra drops table:            best ${table_best} ms per step of ${runs} (${table_steps[*]})"
awk -v a="$table_best" -v b="$list_best" 'BEGIN { printf "ratio Kivra time / QListView time: %.2f (aim <= 3)\n", a / b }'
echo "with a full repaint after each step:"
echo "  plain QListView: best ${list_full_best} ms per step (${list_full[*]})"
echo "  Kivra drops table: best ${table_full_best} ms per step (${table_full[*]})"
awk -v a="$table_full_best" -v b="$list_full_best" 'BEGIN { printf "  full-repaint ratio: %.2f\n", a / b }'
echo "resident memory above idle after scrolling: worst $(printf '%s\n' "${above[@]}" | sort -n | tail -1) MB (${above[*]}) (aim < 150 MB)"
echo "peak resident memory above idle: worst $(printf '%s\n' "${peaks[@]}" | sort -n | tail -1) MB (${peaks[*]})"
