#!/usr/bin/env bash
# Benchmark (not a test): whether the memory Kivra takes for a screenshot and
# for the annotation editor comes back. Under Xvfb (1280x800) against the local
# service, signed in:
#  1. resident memory at idle, 35 s after the start (Qt's name-lookup threads
#     end 30 s after their last lookup);
#  2. one whole-screen screenshot (the shortcut, to its share link on the
#     clipboard) and one editor opened on an area capture and closed by Share,
#     then 60 s of idle: resident memory again, and its ratio to 1 (aim <= 1.10);
#  3. 20 whole-screen screenshots in a row, each to its link, then 30 s of
#     idle: the growth per screenshot over 2 (aim < 100 kB each).
# Each figure: VmRSS, the private anonymous part (RssAnon), the part mapped from
# files (RssFile: the code of kivra and its libraries, fonts; what the editor's
# first use pages in stays mapped) and the threads by name.
# Exits 0 when it measured, non-zero with the reason when it could not.
# Usage: tools/bench/memory_after_use.sh [path/to/kivra]
#        (default: kivra of a Release build in build-bench-rel)
set -uo pipefail
. "$(dirname "$0")/../../tests/app/kivra.sh"
in_own_dbus_session "$@"
. "$root/tools/bench/bench_common.sh"
use_bench "${1:-}" kivra source/kivra kivra-screencapture
kivra="$bench"
begin_test service
for need in xclip:xclip xdotool:xdotool; do
  command -v "${need%%:*}" >/dev/null || apt-get install -y "${need#*:}" >/dev/null 2>&1 ||
    { echo "${need#*:} could not be installed"; exit 1; }
done

make_home
start_xvfb 1280x800
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user
fail() { echo "FAILED: $1"; exit 1; }

# <label>: one line of the process's figures; the resident kB are kept in $rss_kb.
measure() {
  local status threads
  status="$(cat "/proc/$app/status")" || fail "kivra is not running at $1"
  rss_kb=$(awk '/^VmRSS/ {print $2}' <<<"$status")
  threads=$(awk '/^Threads/ {print $2}' <<<"$status")
  printf '%s: resident %.1f MB, private anonymous %.1f MB, files %.1f MB (%.1f MB of it kivra'"'"'s own code), %d threads (%s)\n' "$1" \
    "$(awk -v k="$rss_kb" 'BEGIN { print k / 1024 }')" \
    "$(awk '/^RssAnon/ {print $2 / 1024}' <<<"$status")" \
    "$(awk '/^RssFile/ {print $2 / 1024}' <<<"$status")" \
    "$(awk -v exe="$(readlink "/proc/$app/exe")" '
        /^[0-9a-f]+-[0-9a-f]+ / { own = ($NF == exe && $2 ~ /x/) }
        own && /^Rss:/ { kb += $2 }
        END { print kb / 1024 }' "/proc/$app/smaps")" "$threads" \
    "$(cat "/proc/$app/task/"*/comm 2>/dev/null | LC_ALL=C sort | uniq -c |
      awk '{ n = $1; sub(/^ *[0-9]+ /, ""); printf "%s%s%s", sep, (n > 1 ? n " x " : ""), $0; sep = ", " }')"
}

editor_shown() { [ "$(count_logged '[annotate] editor window shown for')" -ge 1 ]; }
editor_closed() { [ "$(count_logged '[annotate] editor window closed for')" -ge 1 ]; }

start_app || fail "kivra did not start"
sign_in_by_address || fail "the sign-in failed"
stop_app
start_app || fail "kivra did not start again"
sleep 35
measure "1. idle, 35 s after the start"
idle_kb=$rss_kb

screenshot_to_new_link 15 || fail "the screenshot's link did not come"
sleep 4 # its thumbnail panel goes
xdotool key --clearmodifiers super+shift+a
wait_for 10 overlay_shown 1 || fail "the annotate shortcut showed no overlay"
sleep 0.4
drag 200 160 680 520
wait_for 20 editor_shown || fail "the editor did not open"
window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
wait_for 10 viewable "${window:-none}" || fail "the editor's window is not on the screen"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
xdotool mousemove $((wx + ww / 2 + 150)) $((wy + wh / 2 - 100)) click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+s
wait_for 30 editor_closed || fail "Share did not close the editor"
sleep 60
measure "2. one screenshot and one editor later, 60 s idle"
used_kb=$rss_kb
awk -v a="$used_kb" -v b="$idle_kb" 'BEGIN { printf "   ratio to 1: %.2f (aim <= 1.10)\n", a / b }'

for run in $(seq 20); do
  screenshot_to_new_link 15 || fail "screenshot $run: its link did not come"
  sleep 1
done
sleep 30
measure "3. 20 screenshots later, 30 s idle"
awk -v a="$rss_kb" -v b="$used_kb" 'BEGIN { printf "   growth per screenshot over 2: %.0f kB (aim < 100)\n", (a - b) / 20 }'
stop_app
