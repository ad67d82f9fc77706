#!/usr/bin/env bash
# Benchmark (not a test): the whole screen to an image on the clipboard on a
# Wayland session (headless sway at 1280x800 with XWayland, the real desktop
# portal with its -wlr screenshot backend, as tests/app/wayland.sh starts
# them), against grim reading the same output to a PNG in the same run.
# Kivra's figure runs from the capture's start in its log (after the waits
# a whole-screen command prescribes) to image/png offered on the X11
# clipboard: Kivra asks the portal itself (no capture tool starts for the
# whole desktop) and offers the PNG the portal wrote as it is, so the figure
# is the portal's round trip and the read of its file. N runs each (default
# 7), medians, and the ratio; the aim is at most 1.5. The capture tool alone
# (its start, the portal's round trip, the picture read and the PNG for the
# hand-over), which the area and window captures still run, is timed too.
# The bound: the portal's backend does grim's work itself (a copy of the
# screen, a PNG written to a file), so its round trip alone costs at least
# about one grim. -wlr writes every screenshot to /tmp/out.png: run it
# while no Wayland test runs. Exits 0 when it measured, non-zero with the
# reason.
# Usage: tools/bench/wayland_capture.sh [<built kivra>] [<runs>]
# (without a kivra, builds one in Release in build-bench-rel).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/bench_common.sh"
use_bench "${1:-}" kivra source/kivra kivra_signin kivra_media kivra-screencapture
kivra="$(readlink -f "$bench")"
tool="$(dirname "$kivra")/kivra-screencapture"
runs="${2:-7}"
. "$root/tests/app/kivra.sh"
. "$root/tests/app/wayland.sh"
in_own_dbus_session "$kivra" "$runs"
for need in sway grim xclip swaybg; do
  command -v "$need" >/dev/null || { echo "$need is not installed (scripts/setup-debian.sh installs it)"; exit 1; }
done
begin_test service background
make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
portal_standin=""
start_wayland_session
start_local_service
new_user
# Kivra's image stays on the clipboard: with link copying on, the link
# replaces it once the upload has it.
set_default copyLinkToClipboard false
swaybg -o '*' -c '#2a6cb0' -m solid_color >"$work/swaybg.log" 2>&1 &
background=$!

now() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]}'; }
has_png() { timeout 2 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png; }
# wait_close <seconds> <command...>: wait_for at a pace of 5 ms (wait_for's
# 50 would blur the figures).
wait_close() {
  local end=$(($(date +%s%N) + $1 * 1000000000)); shift
  while [ "$(date +%s%N)" -lt "$end" ]; do "$@" && return 0; sleep 0.005; done
  return 1
}
# log_ms <text> <n>: epoch milliseconds of the n-th log line with the text.
log_ms() {
  local stamp
  stamp="$(cat "$logs"/kivra-*.log | grep -F -- "$1" | sed -n "${2}p" | cut -c1-23)"
  [ -n "$stamp" ] && date -d "$stamp" +%s%3N
}

# grim: the same output to a PNG file.
for _ in $(seq "$runs"); do
  start=$(now)
  grim "$work/grim.png" && [ -s "$work/grim.png" ] && echo $(($(now) - start))
done >"$work/grim-ms"
for _ in $(seq "$runs"); do
  rm -f "$work/hand.png"
  start=$(now)
  KIVRA_SCREENCAPTURE_CLIPBOARD_FILE="$work/hand.png" "$tool" -x -c -R0,0,1280,800 >/dev/null 2>&1
  [ -s "$work/hand.png" ] && echo $(($(now) - start))
done >"$work/tool-ms"

start_app || { echo "kivra did not start"; exit 1; }
sign_in_by_address >/dev/null || { echo "the sign-in failed"; exit 1; }
: >"$work/kivra-ms"
for run in $(seq "$runs"); do
  echo -n | xclip -selection clipboard
  wait_for 5 sh -c '! timeout 2 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png'
  "$kivra" --shortcut takeFullScreenshot
  if ! wait_close 30 has_png; then
    echo "run $run: no image on the clipboard"; continue
  fi
  shown=$(now)
  started="$(log_ms "[screenshot] capturing" "$run")"
  [ -n "$started" ] && echo $((shown - started)) >>"$work/kivra-ms"
  # The upload and its thumbnail settle before the next run.
  wait_for 30 has_drops "$run"
done
stop_app

g=$(median <"$work/grim-ms"); k=$(median <"$work/kivra-ms"); t=$(median <"$work/tool-ms")
[ -n "$g" ] || { echo "grim did not read the screen"; exit 1; }
[ -n "$k" ] || { echo "no Kivra run put an image on the clipboard"; tail -20 "$work/stderr" 2>/dev/null; exit 1; }
echo "1280x800 Wayland screen, median of $runs (ms): kivra (capture start to image/png on the clipboard) $k, grim to a PNG $g"
awk -v k="$k" -v g="$g" 'BEGIN { if (g < 1) g = 1; printf "  ratio kivra/grim: %.2f (aim: at most 1.5)\n", k / g }'
echo "  the capture tool alone (start, portal round trip, picture read, hand-over PNG): ${t:-failed}"
echo "  kivra's runs: $(xargs <"$work/kivra-ms"); grim's: $(xargs <"$work/grim-ms")"
