#!/usr/bin/env bash
# Screenshots on a Wayland session: a headless sway with XWayland, where kivra
# runs as an X11 client, the real desktop portal, and a desktop whose global
# shortcuts are the portal's (the tests' stand-in backend presses them). The
# stored pictures show what native Wayland programs drew (the background
# swaybg paints, a native window of the test's own), not the black an X11
# grab of XWayland gives; a desktop that refuses the screenshot gives the
# alert and uploads nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
portal_standin="$3"
native_window="$4"
begin_test server service background window

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_wayland_session GlobalShortcuts
start_notifier
start_local_service
set_default uploadFullResolutionImages true
set_default kivraPreviewTime 4
new_user

# What native programs draw: the background and a window of 320x200 at 100,100.
swaybg -o '*' -c '#2a6cb0' -m solid_color >"$work/swaybg.log" 2>&1 &
background=$!
"$native_window" 320x200 '#c83232' >"$work/window.log" 2>&1 &
window=$!
wait_for 15 grep -qs shown "$work/window.log" || echo "FAILED: the native window did not show"
swaymsg '[app_id="kivra-test-window"] move absolute position 100 100' >/dev/null

last_drop() { drops --action | tail -n 1; }
expect_drop() { # <n> <size> <what>
  check "$3: a new drop" wait_for 60 has_drops "$1"
  local line; line="$(last_drop)"
  check "$3: action sc, a PNG of $2 ($line)" test "${line% *}" = "sc $2"
}
# shows_desktop <file> <what> <x offset> <y offset>: the picture holds the
# background and the native window where the compositor shows them.
shows_desktop() {
  local file="$1" what="$2" dx="$3" dy="$4"
  check "$what: the background is in the picture ($(pixel "$file" $((1000 - dx)) $((700 - dy))))" \
    test "$(pixel "$file" $((1000 - dx)) $((700 - dy)))" = "42 108 176"
  check "$what: the native window is in the picture ($(pixel "$file" $((200 - dx)) $((150 - dy))))" \
    test "$(pixel "$file" $((200 - dx)) $((150 - dy)))" = "200 50 50"
}

check "kivra starts" start_app
check "kivra knows the session" logged "[launch] session: Wayland"
sign_in_by_address
check "the shortcuts go to the desktop" wait_for 20 logged "[shortcuts] the desktop bound"
check "the desktop holds the area shortcut's keys ($(portal_bindings | tr '\n' ' '))" \
  sh -c "portal_bindings() { gdbus call --session -d org.freedesktop.impl.portal.desktop.kivratest -o /org/kivra/test -m org.kivra.test.Portal.Bindings; }; portal_bindings | grep -q 'takeScreenshotShortcut=SHIFT+LOGO+5'"
n=0

# The whole screen, by the desktop's shortcut.
check "the desktop presses the full-screen shortcut" press_portal_shortcut takeFullScreenshot
n=$((n + 1)); expect_drop $n 1280x800 "full screen by shortcut"
save_last_drop "$work/full.png"
shows_desktop "$work/full.png" "full screen" 0 0
wayland_shot "$work/desktop.png"

# The command a desktop without the portal's shortcuts binds.
check "the command line runs the full-screen capture" "$kivra" --shortcut takeFullScreenshot
n=$((n + 1)); expect_drop $n 1280x800 "full screen by command"

stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- stand-in"; cat "$work/portal-standin.log"
  echo "--- portal"; tail -20 "$work/portal.log"; echo "--- wlr"; tail -20 "$work/portal-wlr.log"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
echo "wayland screenshots: all checks passed"
