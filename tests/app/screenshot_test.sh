#!/usr/bin/env bash
# Screenshots end to end under Xvfb with a D-Bus session, the desktop
# notification server of the tests and the local service: the default
# screenshot shortcut opens the selection overlay, a drag uploads the area
# (drop of action "sc", the PNG of that size in the object store, the share
# link on the clipboard, the thumbnail panel instead of the link notice), then
# a whole screen, a delayed capture counting 5 to 1, Return for the previous
# area, Space and a click for a window, Escape for nothing, and a drag of 5
# points or less for the whole screen. With another screenshot action the link
# notice goes over D-Bus.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"

start_notifier

start_local_service
# Captures go up as PNG.
set_default uploadFullResolutionImages true
# The thumbnail panel stays until it is closed or the next capture's panel
# replaces it, rather than for a few seconds: the checks before the panel's own
# wait for the drop on the service, which on a loaded machine can take longer
# than any time the panel would stay.
set_default kivraPreviewTime 4
new_user

# The user's screenshot drops, oldest first: "<action type> <width>x<height> <share url>".
last_drop() { drops --action | tail -n 1; }
panel_shown() { xwininfo -root -tree | grep -qF '"Kivra Screenshot"'; }

# shortcut <keys> <n>: presses the keys and waits for the n-th overlay.
open_overlay() {
  xdotool key --clearmodifiers "$1"
  wait_for 30 overlay_shown "$2" && sleep 0.4
}
expect_drop() { # <n> <size> <what>
  check "$3: a new drop" wait_for 60 has_drops "$1"
  local line; line="$(last_drop)"
  check "$3: action sc, a PNG of $2 ($line)" test "${line% *}" = "sc $2"
}

# The scrolling-capture hint: its window and whether it is on the screen.
hint_title="Kivra Scrolling Capture"
hint_viewable() { xwininfo -name "$hint_title" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hint_gone() { ! hint_viewable; }
hint_geometry() { xwininfo -name "$hint_title" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
seen_stored() { grep -qs '"hasSeenOnboarding.ScrollingCapture": *true' "$XDG_CONFIG_HOME/Kivra/defaults.json"; }

check "kivra starts" start_app
sign_in_by_address
sleep 1.5
n=0; shown=0

# The first scrolling capture shows the hint, not the overlay.
xdotool key --clearmodifiers super+shift+s
check "the first scrolling capture shows its hint" wait_for 10 hint_viewable
sleep 0.5
check "the hint comes instead of the overlay" sh -c "! grep -qs 'selection shown' '$logs'/kivra-*.log"
# A whole-screen capture while the hint is up leaves it out.
read -r hx hy hw hh <<<"$(hint_geometry)"
xdotool key --clearmodifiers super+shift+7
n=$((n + 1)); expect_drop $n 1280x800 "full screen under the hint"
save_last_drop "$work/under-hint.png"
check "the capture shows what lies behind the hint (at $((hx + 10)),$((hy + hh / 2)): $(pixel "$work/under-hint.png" $((hx + 10)) $((hy + hh / 2))))" \
  test "$(pixel "$work/under-hint.png" $((hx + 10)) $((hy + hh / 2)))" = "0 0 0"
check "the hint is on the screen again after the capture" hint_viewable
# Escape closes it without remembering (the thumbnail panel of that capture
# took the keyboard: a click on the hint's text gives it back).
xdotool mousemove $((hx + 40)) $((hy + 30)) click 1
sleep 0.3
xdotool key Escape
check "Escape closes the hint" wait_for 5 hint_gone
check "Escape does not mark the hint as seen" sh -c "sleep 1; ! grep -qs 'hasSeenOnboarding.ScrollingCapture' '$XDG_CONFIG_HOME/Kivra/defaults.json'"
xdotool key --clearmodifiers super+shift+s
check "the hint shows again" wait_for 10 hint_viewable
# OK: remembered, and the scrolling overlay follows.
read -r hx hy hw hh <<<"$(hint_geometry)"
xdotool mousemove $((hx + hw - 24 - 40)) $((hy + hh - 18 - 12)) click 1
shown=$((shown + 1)); check "OK brings the scrolling overlay" wait_for 10 overlay_shown $shown
check "OK closes the hint" wait_for 5 hint_gone
check "OK marks the hint as seen" wait_for 10 seen_stored
sleep 0.4; xdotool key Escape; sleep 1
shown=$((shown + 1)); check "the next scrolling capture opens the overlay at once" open_overlay super+shift+s $shown
check "without the hint" hint_gone
xdotool key Escape; sleep 1
check "the scrolling overlays uploaded nothing" test "$(drop_count)" -eq $n

# An area with the default shortcut: drop, object, link on the clipboard, panel.
shown=$((shown + 1)); check "the screenshot shortcut opens the overlay" open_overlay super+shift+5 $shown
drag 100 100 420 340
n=$((n + 1)); expect_drop $n 320x240 "area"
link="$(last_drop | cut -d' ' -f3)"
check "the thumbnail panel is shown" wait_for 10 logged "[thumbnail] shown for"
check "the panel's window is on the screen" wait_for 30 panel_shown
check "the share link is on the clipboard" wait_for 15 clipboard_is "$link"
check "the panel replaces the link notice" sh -c "sleep 1; ! grep -qs 'ready to share' '$work/notices'"

# The whole screen with its shortcut (1 s after the command).
xdotool key --clearmodifiers super+shift+7
n=$((n + 1)); expect_drop $n 1280x800 "full screen"

# Delayed: 5, 4, 3, 2, 1, then the area.
shown=$((shown + 1)); check "the delayed shortcut opens the overlay" open_overlay ctrl+alt+shift+5 $shown
drag 200 150 500 350
n=$((n + 1)); expect_drop $n 300x200 "delayed"
for i in 5 4 3 2 1; do check "the countdown shows $i" logged "[screenshot] countdown $i"; done

# Return reuses the last area.
shown=$((shown + 1)); open_overlay super+shift+5 $shown
xdotool key Return
n=$((n + 1)); expect_drop $n 300x200 "previous area"

# Space switches to windows; a click picks one.
xmessage -geometry 320x140+600+400 "a window to capture" &
other=$!
wait_for 10 sh -c "xwininfo -root -tree | grep -q xmessage"
sleep 0.5
geometry="$(xwininfo -name xmessage | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
shown=$((shown + 1)); open_overlay super+shift+5 $shown
xdotool key space
# The capture program's window (over the whole screen) takes the click.
check "Space brings the window picker" wait_for 30 sh -c \
  "xdotool search --onlyvisible --name '^Kivra Screen Capture\$' >/dev/null"
xdotool mousemove 700 450 click 1
n=$((n + 1)); expect_drop $n "$geometry" "window"
kill "$other" 2>/dev/null; other=""

# Escape: nothing.
shown=$((shown + 1)); open_overlay super+shift+5 $shown
xdotool key Escape
sleep 3
check "Escape uploads nothing" test "$(drop_count)" -eq $n

# A drag of 5 points or less takes the whole screen.
shown=$((shown + 1)); open_overlay super+shift+5 $shown
drag 300 300 304 304
n=$((n + 1)); expect_drop $n 1280x800 "tiny drag"

check "each capture went up once" test "$(drop_count)" -eq $n
stop_app

# Another screenshot action: no panel, the link notice goes over D-Bus. The
# capture goes up as JPEG (the default): the tool's own file, the area as it
# is on the screen.
set_default kivraScreenshotAction 3
set_default uploadFullResolutionImages false
rm -f "$logs"/kivra-*.log
check "kivra starts again" start_app
sleep 1.5
check "the overlay opens" open_overlay super+shift+5 1
drag 100 100 300 200
check "a drop of the area" wait_for 60 has_drops $((n + 1))
n=$((n + 1))
save_last_drop "$work/area.jpg"
check "it went up as a JPEG of 200x100" test "$(ffprobe -v error -show_entries stream=codec_name,width,height \
  -of csv=p=0 "$work/area.jpg")" = "mjpeg,200,100"
import -window root -crop 200x100+100+100 +repage "$work/screen-area.png"
check "the JPEG shows the area as the screen does" sh -c \
  "compare -metric PSNR '$work/screen-area.png' '$work/area.jpg' null: 2>&1 | awk '{ exit !(\$1 == \"inf\" || \$1 > 30) }'"
check "the link notice went over D-Bus" wait_for 10 grep -qs "ready to share" "$work/notices"
check "no thumbnail panel" sh -c "! grep -qs '\[thumbnail\] shown' '$logs'/kivra-*.log"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- notices"; cat "$work/notices"; echo "--- notifier"; tail -5 "$work/notifier.out"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
