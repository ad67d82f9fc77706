#!/usr/bin/env bash
# Writes source/kivra-use.order: the functions of the executable that
# whole-screen screenshots (by their shortcut, to their links) and one editor
# (the annotate shortcut, closed by Share) run, signed in, beyond those a start runs
# (source/kivra-startup.order). Release builds link them right after the
# start's (source/CMakeLists.txt): what the first screenshot and the first
# editor page in of the program stays mapped all day, and scattered through
# the executable it was some 3 MB. Run it on a Release build after changes to
# those roads, and after scripts/startup-order.sh.
# Needs valgrind (callgrind).
# Usage: scripts/use-order.sh [path/to/kivra]
set -uo pipefail
. "$(dirname "$0")/../tests/app/kivra.sh"
in_own_dbus_session "$@"
. "$root/tools/bench/bench_common.sh"
kivra="$(realpath "${1:-$root/build-bench-rel/source/kivra}")"
command -v valgrind >/dev/null || { echo "use-order: valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
begin_test service
start_with_new_user
fail() { echo "use-order: $1" >&2; exit 1; }

start_app >/dev/null || fail "kivra did not start"
sign_in_by_address >/dev/null || fail "the sign-in failed"
stop_app

# The profiled run (callgrind runs it some 50 times slower): every wait is long.
profiled="$work/kivra-profiled"
printf '#!/bin/sh\nexec valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file=%s "%s" "$@" 2>>%s\n' \
  "$work/profile" "$kivra" "$work/valgrind.log" >"$profiled"
chmod +x "$profiled"
before="$(newest_log)"
point_at_loopback
exec_with_test_libraries "$profiled" >>"$work/stdout" 2>>"$work/stderr" &
app=$!
wait_for 600 ready_after "$before" || fail "the profiled kivra did not start"
# quiet <seconds>: until the log has not grown for that long (10 minutes at most).
quiet() {
  local size=-1 still=0 now
  for _ in $(seq 600); do
    now=$(cat "$logs"/kivra-*.log | wc -c)
    if [ "$now" = "$size" ]; then still=$((still + 1)); else still=0; size=$now; fi
    [ "$still" -ge "$1" ] && return 0
    sleep 1
  done
}
quiet 15

# screenshot: a whole-screen screenshot to its link, and its thumbnail panel gone.
screenshot() {
  screenshot_to_new_link 600 || fail "a screenshot's link did not come"
  quiet 20
}
screenshot
xdotool key --clearmodifiers super+shift+a
wait_for 600 overlay_shown 1 || fail "the annotate shortcut showed no overlay"
sleep 5
drag 200 160 680 520
wait_for 600 logged "[annotate] editor window shown for" || fail "the editor did not open"
window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
wait_for 600 viewable "${window:-none}" || fail "the editor's window is not on the screen"
quiet 10
read -r wx wy ww wh <<<"$(window_geometry "$window")"
xdotool mousemove $((wx + ww / 2 + 150)) $((wy + wh / 2 - 100)) click 1
quiet 5
xdotool key --clearmodifiers ctrl+s
wait_for 600 logged "[annotate] editor window closed for" || fail "Share did not close the editor"
quiet 15
# Later screenshots take roads the first one did not (the drops list has rows).
screenshot
screenshot
kill -TERM "$app"; wait "$app"
app=""

# Every function callgrind saw run in the executable, less the start's.
awk -v exe="$kivra" -f "$root/scripts/callgrind-functions.awk" "$work/profile" | LC_ALL=C sort -u |
  LC_ALL=C comm -23 - <(LC_ALL=C sort -u "$root/source/kivra-startup.order") >"$work/order"
count=$(wc -l <"$work/order")
[ "$count" -gt 100 ] || fail "only $count functions seen; is $kivra the executable that ran?"
cp "$work/order" "$root/source/kivra-use.order"
echo "use-order: $count functions written to source/kivra-use.order"
