#!/usr/bin/env bash
# The selection overlay on an X server without a compositing manager (Xvfb):
# it shows a still of the screen, dimmed outside the selection and clear
# inside it, while the capture still shows the screen itself. Then, under a
# window manager (openbox), the window that was active before the overlay
# gets the focus back when the overlay is cancelled or the capture is taken;
# without one, nothing is asked and the log says so. The captures go up with
# the link notice (over the tests' notification server) rather than the
# thumbnail panel, which takes the keyboard once it shows.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test painted earlier other wm server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
set_default uploadFullResolutionImages true
set_default kivraScreenshotAction 3
new_user

# The screen as the X server shows it.
screen() { ffmpeg -v error -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 -y "$1"; }
# is_colour <png> <x> <y> <r> <g> <b>: within 3 of each.
is_colour() {
  local r g b; read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  [ $(( (r - $4) * (r - $4) <= 9 && (g - $5) * (g - $5) <= 9 && (b - $6) * (b - $6) <= 9 )) -eq 1 ]
}
# dimmed_red <png> <x> <y>: darker than the red beneath, but red shows
# through: the overlay's own colour alone is bluer than it is red.
dimmed_red() {
  local r g b; read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  [ "$r" -lt 200 ] && [ "$r" -gt $(( b + 10 )) ]
}
open_overlay() { # <n>: the n-th overlay by the screenshot shortcut
  xdotool key --clearmodifiers super+shift+5
  wait_for 10 overlay_shown "$1" && sleep 0.5
}
overlay_gone() { ! xwininfo -root -tree | grep -qF '"Kivra Selection"'; }
# The window manager's active window and the X input focus, as decimal ids.
active_window() { xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}' | xargs printf '%d\n' 2>/dev/null; }
focused_window() { xdotool getwindowfocus; }
is_active() { [ "$(active_window)" = "$1" ] && [ "$(focused_window)" = "$1" ]; }
focus_in_overlay() { xprop -id "$(focused_window)" WM_NAME 2>/dev/null | grep -qF '"Kivra Selection"'; }

check "kivra starts" start_app
sign_in_by_address
sleep 1.5

# ---- No compositing manager, no window manager.
# Something to look at: a red window over most of the screen.
xmessage -bg red -fg red -bd red -geometry 1000x600+100+100 -title Painted " " &
painted=$!
wait_for 10 sh -c "xwininfo -root -tree | grep -qF '\"Painted\"'"
sleep 0.5
screen "$work/before.png"
check "the red window is on the screen ($(pixel "$work/before.png" 200 200))" is_colour "$work/before.png" 200 200 255 0 0

n=1; check "the screenshot shortcut opens the overlay" open_overlay $n
check "the overlay shows a still of the screen" logged "[screenshot] no compositing manager: the overlays show a still of the screen (1280x800"
ms="$(grep -ho 'read in [0-9]* ms' "$logs"/kivra-*.log | tail -n1 | awk '{print $3}')"
check "the still was read in under a second (${ms:-?} ms)" test "${ms:-9999}" -lt 1000
check "without a window manager the log says the focus is not given back" \
  logged "[screenshot] no window manager names the active window"
screen "$work/overlay.png"
check "outside the selection the red window shows dimmed ($(pixel "$work/overlay.png" 200 200)), not one flat colour" \
  dimmed_red "$work/overlay.png" 200 200
# Drag without letting go: the selection shows the screen clear.
xdotool mousemove 300 250 mousedown 1 mousemove 450 350 mousemove 600 450
sleep 0.5
screen "$work/selecting.png"
check "inside the selection the red window shows clear ($(pixel "$work/selecting.png" 450 350))" \
  is_colour "$work/selecting.png" 450 350 255 0 0
check "outside it stays dimmed ($(pixel "$work/selecting.png" 200 200))" dimmed_red "$work/selecting.png" 200 200
xdotool mouseup 1
check "the capture is uploaded" wait_for 20 has_drops 1
save_last_drop "$work/drop.png"
check "the capture shows the screen, not the overlay ($(pixel "$work/drop.png" 10 10))" is_colour "$work/drop.png" 10 10 255 0 0
check "no focus was asked for" sh -c "! grep -qsF 'focus given back' '$logs'/kivra-*.log"
kill "$painted" 2>/dev/null; painted=""
check "the overlay is gone" wait_for 5 overlay_gone

# ---- A window manager: the earlier window gets the focus back.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
check "openbox starts" wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST | grep -q '_NET_CLIENT_LIST(WINDOW)'"
window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }
xmessage -geometry 400x150+700+80 -title Other "another window" &
other=$!
wait_for 10 sh -c "xdotool search --name '^Other\$' >/dev/null"
xmessage -geometry 400x150+700+500 -title Earlier "the window in front before the capture" &
earlier=$!
wait_for 10 sh -c "xdotool search --name '^Earlier\$' >/dev/null"
id="$(window_id Earlier)"; other_id="$(window_id Other)"
check "the earlier window is active" wait_for 10 is_active "$id"

n=$((n + 1)); check "the overlay opens under the window manager" open_overlay $n
check "the overlay takes the keyboard" wait_for 5 focus_in_overlay
xdotool key Escape
check "Escape closes the overlay" wait_for 5 overlay_gone
check "after Escape the earlier window is active again" wait_for 5 is_active "$id"
check "the log says so" logged "$(printf '[screenshot] focus given back to window 0x%x' "$id")"

# Another window comes to the front while the overlay is up: once the
# capture is taken, the window in front before it is active again.
n=$((n + 1)); check "the overlay opens again" open_overlay $n
check "the overlay takes the keyboard again" wait_for 5 focus_in_overlay
xdotool windowactivate "$other_id"
check "another window became active meanwhile" wait_for 5 is_active "$other_id"
drag 200 200 400 400
check "the second capture is uploaded" wait_for 20 has_drops 2
check "after the capture the earlier window is active again, not the other" wait_for 5 is_active "$id"

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -40
  exit 1
fi
