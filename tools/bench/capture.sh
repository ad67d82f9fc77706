#!/usr/bin/env bash
# Benchmark (not a test), on a 1920x1080 Xvfb screen showing a detailed test
# picture, 5 runs each, medians:
#  1. Kivra's whole-screen command to the image on Kivra's pasteboard (another
#     client can read image/png from the clipboard), against
#     `flameshot full --clipboard` timed the same way in the same run. Kivra's
#     figure is given from the end of the waits it prescribes before the tool
#     runs (the figure compared with flameshot) and from the shortcut itself.
#  2. The tool alone: grab and PNG written for the hand-over.
#  3. The whole-screen shortcut pressed (xdotool) to the share link on the
#     clipboard against the local service, with how much of it is prescribed
#     waits: 1.0 s before a whole-screen capture asked for by a shortcut or a
#     menu, 0.3 s for our windows to go before the tool runs, and the 1 s every
#     service call waits before it is sent (the drop is created by one call
#     before its link is copied).
# flameshot and the picture viewer (x11-apps) are installed here only.
# Usage: tools/bench/capture.sh <build folder, e.g. build-rel>
set -uo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi
build="${1:?build folder}"
kivra="$build/source/kivra"
tool="$build/source/kivra-screencapture"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"
. "$root/tools/bench/bench_common.sh"
service=""; app=""; viewer=""
trap 'set +e; stop_xvfb; for p in $app $viewer $service; do kill "$p" 2>/dev/null; done; unmount_portal; [ -n "${KIVRA_BENCH_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT
for need in flameshot:flameshot xclip:xclip xwud:x11-apps xdotool:xdotool; do
  command -v "${need%%:*}" >/dev/null || apt-get install -y "${need#*:}" >/dev/null 2>&1 ||
    { echo "${need#*:} could not be installed"; exit 1; }
done

make_home
start_xvfb 1920x1080
bus_uses_home
logs="$XDG_STATE_HOME/Kivra/Logs"
now() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
has_png() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png; }
wait_png() { for _ in $(seq 1000); do has_png && return 0; sleep 0.005; done; return 1; }
# Epoch milliseconds of the n-th log line (1-based) containing the text.
log_ms() { # <text> <n>
  local stamp
  stamp="$(cat "$logs"/kivra-*.log | grep -F -- "$1" | sed -n "${2}p" | cut -c1-23)"
  [ -n "$stamp" ] && date -d "$stamp" +%s%3N
}

# Something to capture: a detailed picture over the whole screen.
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 -y "$work/picture.xwd"
xwud -in "$work/picture.xwd" -geometry 1920x1080+0+0 -noclick >/dev/null 2>&1 &
viewer=$!
sleep 1

# 2. The tool alone.
for _ in 1 2 3 4 5; do
  rm -f "$work/hand.png"
  start=$(now)
  KIVRA_SCREENCAPTURE_CLIPBOARD_FILE="$work/hand.png" "$tool" -x -c -R0,0,1920,1080 >/dev/null 2>&1
  end=$(now)
  [ -s "$work/hand.png" ] && echo $((end - start))
done >"$work/tool"

# 1b. flameshot.
for _ in 1 2 3 4 5; do
  echo -n | xclip -selection clipboard
  start=$(now)
  # Standalone, as on a desktop without its tray daemon running.
  env -u DBUS_SESSION_BUS_ADDRESS flameshot full --clipboard >/dev/null 2>&1 &
  echo $! >>"$work/pids"
  wait_png && echo $(( $(now) - start ))
  sleep 0.5
done >"$work/flameshot"
# Only the flameshot processes started here.
while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/pids"

# 1a and 3. Kivra signed in to the local service: the sign-in address is
# handed over once the sign-in page loads (sign_in_once), not at a guessed
# moment that the page's own opening could overtake.
sign_in_once "$kivra"
grep -qs 'Login success' "$logs"/kivra-*.log || { echo "the sign-in failed"; tail -20 "$work/kivra.out"; exit 1; }
start_kivra() {
  rm -f "$logs"/kivra-*.log
  "$kivra" >>"$work/kivra.out" 2>&1 &
  app=$!
  wait_for 30 sh -c "grep -qs '\[launch\] ready' '$logs'/kivra-*.log" || { echo "kivra did not start"; exit 1; }
  sleep 2
}
stop_kivra() { kill -TERM "$app"; wait "$app" 2>/dev/null; app=""; }

# 1a. With link copying off the captured image stays on the clipboard (with
# it on, Kivra clears the clipboard as soon as the upload has the image).
set_default copyLinkToClipboard false
start_kivra
for run in 1 2 3 4 5; do
  echo -n | xclip -selection clipboard
  sleep 0.3
  start=$(now)
  xdotool key --clearmodifiers super+shift+7
  wait_png || { echo "run $run: no image on the clipboard"; continue; }
  image=$(now)
  echo "$start $(log_ms "[screenshot] capturing" "$run") $image" >>"$work/kivra-image"
  sleep 3 # the upload and the thumbnail panel settle
done
stop_kivra

# 3. With link copying on (the default): shortcut to link.
set_default copyLinkToClipboard true
start_kivra
link=""
for run in 1 2 3 4 5; do
  start=$(now)
  xdotool key --clearmodifiers super+shift+7
  text=""
  for _ in $(seq 2000); do
    text="$(timeout 2 xclip -o -selection clipboard 2>/dev/null)"
    case "$text" in "$api"/d/*) [ "$text" != "$link" ] && break ;; esac
    sleep 0.005
  done
  shared=$(now); link="$text"
  echo "$start $(log_ms "[screenshot] capturing" "$run") $shared" >>"$work/kivra-link"
  sleep 3
done
# Where the time after the waits goes, from Kivra's log of the same runs: the
# tool's own grab and write, and the moment of each later stage.
stages() {
  local run asked line
  for run in 1 2 3 4 5; do
    asked=$(log_ms "[screenshot] capturing" "$run") || continue
    line="$(cat "$logs"/kivra-*.log | grep -F "[screenshot] the tool ended" | sed -n "${run}p")"
    echo "$(echo "$line" | sed -E 's/.*ended ([0-9]+) ms.*grab ([0-9]+) ms, write ([0-9]+) ms.* ([0-9]+) ms later.*/\1 \2 \3 \4/')" \
      $(( $(log_ms "[upload] the image's" "$run") - asked )) \
      $(( $(log_ms "[api] POST: $api/api/v4/items?" "$run") - asked )) \
      $(( $(log_ms "[api] 200 - $api/api/v4/items?organization" "$run") - asked )) \
      $(( $(sed -n "${run}p" "$work/kivra-link" | awk '{print $3}') - asked ))
  done >"$work/stages"
}
stages
stop_kivra

for f in kivra-image kivra-link; do
  [ -s "$work/$f" ] || { echo "no Kivra run finished ($f)"; tail -20 "$work/kivra.out"; exit 1; }
done
from_wait=$(awk '{print $3 - $2}' "$work/kivra-image" | median)
from_command=$(awk '{print $3 - $1}' "$work/kivra-image" | median)
to_link=$(awk '{print $3 - $1}' "$work/kivra-link" | median)
before_tool=$(awk '{print $2 - $1}' "$work/kivra-link" | median)
f=$(median <"$work/flameshot"); t=$(median <"$work/tool")
echo "1920x1080 screen to a clipboard image, median of 5 (ms):"
echo "  kivra $from_wait after its prescribed 1300 ms of waits ($from_command from the shortcut), flameshot $f"
awk -v k="$from_wait" -v f="$f" 'BEGIN { if (f > 0) printf "  ratio kivra/flameshot: %.2f\n", k / f }'
echo "  the capture tool alone (grab and PNG for the hand-over): $t"
echo "shortcut to the share link on the clipboard, median of 5 (ms): $to_link"
echo "  shortcut to the tool starting: $before_tool (prescribed: 1000 for a whole-screen shortcut, 300 for our windows to go)"
echo "  prescribed waits in all: 2300 (those 1300, and 1000 before the service call that creates the drop)"
awk -v l="$to_link" 'BEGIN { printf "  the rest (grab, hand-over, upload set-up, the call itself, copying): %d\n", l - 2300 }'
col() { awk -v c="$1" '{print $c}' "$work/stages" | median; }
if [ -s "$work/stages" ]; then
  echo "  after the tool is asked, median of each stage (ms): the tool ended $(col 1) (its grab $(col 2), its write $(col 3));"
  echo "    the picture on the clipboard $(col 4) later; the upload file ready at $(col 5); the service call queued at $(col 6);"
  echo "    its answer at $(col 7) (1000 of it prescribed); the link seen on the clipboard at $(col 8)"
fi
