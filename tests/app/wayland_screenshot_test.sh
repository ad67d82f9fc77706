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
. "$(dirname "$0")/status_menu.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
hold_portal_screenshot_file
kivra="$1"
notifier="$2"
portal_standin="$3"
native_window="$4"
pointer_tool="$5"
begin_test server service background window

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_wayland_session GlobalShortcuts
start_pointer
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
# shows_desktop <file> <what> <area x> <area y> <background x> <y> <window x> <y>
# (global points in the area).
shows_desktop() {
  local file="$1" what="$2" dx="$3" dy="$4" bx=$(($5 - $3)) by=$(($6 - $4)) wx=$(($7 - $3)) wy=$(($8 - $4))
  check "$what: the background is in the picture ($(pixel "$file" $bx $by))" \
    test "$(pixel "$file" $bx $by)" = "42 108 176"
  check "$what: the native window is in the picture ($(pixel "$file" $wx $wy))" \
    test "$(pixel "$file" $wx $wy)" = "200 50 50"
}

check "kivra starts" start_app
check "kivra knows the session" logged "[launch] session: Wayland"
sign_in_by_address
check "the shortcuts go to the desktop" wait_for 20 logged "[shortcuts] the desktop bound"
bindings="$(portal_bindings)"
check "the desktop holds the area shortcut's keys as Kivra proposed them ($bindings)" \
  grep -q 'takeScreenshotShortcut=SHIFT+LOGO+5' <<<"$bindings"
n=0

# The status item: no tray here, so Kivra's window of its own, at the top
# right where Kivra puts it (sway centres the windows it places, and makes
# them at least 75x50), above the compositor's windows. The main window is
# the compositor's to place (it needs the keyboard) and leaves it uncovered.
item="$(wayland_status_item)"
read -r ix iy iw ih <<<"$(rect_of "$item")"
check "the status item stands at the top right ($ix,$iy ${iw}x$ih)" \
  test "$((ix + iw))" -ge 1264 -a "$((ix + iw))" -le 1280 -a "$iy" -le 16 -a "$iw" -lt 75
check "the compositor shows the status item" wait_for 10 status_item_uncovered
check "a click on the status item shows the main window" show_drops_window
read -r mx my mw mh <<<"$(rect_of "$(drops_window)")"
check "the main window leaves the status item uncovered" wait_for 10 status_item_uncovered
main_drawn() { [ "$(pixel "$work/item-screen.png" $((mx + mw / 2)) $((my + mh - 10)))" != "42 108 176" ]; }
check "the main window is on the screen at $mx,$my (${mw}x$mh), and stays" main_drawn
check "the main window stays up" shown
cp "$work/item-screen.png" "$work/main.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/main.png" "$KIVRA_TEST_SCREENSHOTS/wayland-main-window.png"
click_status_item
check "a second click on the status item hides the main window" wait_for 10 hidden

# The whole screen, from the status item's menu: the picture shows the
# desktop where the menu was, not the menu.
# The menu logs its entries when Qt shows it; on a busy machine sway may map
# it later, and a click that came first falls on the desktop: then the menu
# is closed and opened again, as a user would, at most three times.
menu_full_screen() {
  local try
  for try in 1 2 3; do
    click_menu_entry "Capture Full Screen" &&
      wait_for 8 logged "[screenshot] The whole desktop, asked of the desktop portal without the screen capture tool" &&
      return 0
    xdotool key Escape
  done
  return 1
}
check "the status menu's Capture Full Screen is clicked" menu_full_screen
n=$((n + 1)); expect_drop $n 1280x800 "full screen from the menu"
check "Kivra asks the portal for the whole screen itself, with no capture tool" \
  logged "[screenshot] The whole desktop, asked of the desktop portal without the screen capture tool"
save_last_drop "$work/menu-full.png"
shows_desktop "$work/menu-full.png" "full screen from the menu" 0 0 1000 300 200 150
link="$(last_drop | cut -d' ' -f3)"
check "the menu's capture link is on the clipboard, as an X11 program reads it" wait_for 15 clipboard_is "$link"

# The whole screen, by the desktop's shortcut.
check "the desktop presses the full-screen shortcut" press_portal_shortcut takeFullScreenshot
n=$((n + 1)); expect_drop $n 1280x800 "full screen by shortcut"
save_last_drop "$work/full.png"
shows_desktop "$work/full.png" "full screen" 0 0 1000 700 200 150
wayland_shot "$work/desktop.png"

# An area, by the desktop's shortcut, over the corner of the native window.
shown=0
shown=$((shown + 1)); check "the desktop presses the area shortcut" press_portal_shortcut takeScreenshotShortcut
check "the area shortcut opens the overlay" wait_for 30 overlay_shown $shown
wayland_shot "$work/overlay.png"; [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/overlay.png" "$KIVRA_TEST_SCREENSHOTS/wayland-overlay.png"
check "the area is chosen on the overlay" choose_area 300 200 620 440
n=$((n + 1)); expect_drop $n 320x240 "area by shortcut"
save_last_drop "$work/area.png"
shows_desktop "$work/area.png" "area" 300 200 580 420 350 250
link="$(last_drop | cut -d' ' -f3)"
check "the area's link is on the clipboard, as an X11 program reads it" wait_for 15 clipboard_is "$link"

# The previous area, by its command (it has no keys by default): the same
# rectangle again.
check "the command line asks for the previous area" "$kivra" --shortcut takePreviousAreaScreenshot
n=$((n + 1)); expect_drop $n 320x240 "previous area"
save_last_drop "$work/previous.png"
shows_desktop "$work/previous.png" "previous area" 300 200 580 420 350 250
link="$(last_drop | cut -d' ' -f3)"
check "the previous area's link is on the clipboard" wait_for 15 clipboard_is "$link"

# Delayed: the countdown, then the area.
shown=$((shown + 1)); check "the desktop presses the delayed shortcut" press_portal_shortcut takeDelayedScreenshot
check "the delayed shortcut opens the overlay" wait_for 30 overlay_shown $shown
check "the delayed capture's area is chosen on the overlay" choose_area 150 120 450 320
n=$((n + 1)); expect_drop $n 300x200 "delayed"
save_last_drop "$work/delayed.png"
shows_desktop "$work/delayed.png" "delayed" 150 120 430 310 200 150
link="$(last_drop | cut -d' ' -f3)"
check "the delayed capture's link is on the clipboard" wait_for 15 clipboard_is "$link"

# Annotate: the area opens in the editor, showing the desktop.
shown=$((shown + 1)); check "the desktop presses the annotate shortcut" press_portal_shortcut takeScreenshotAndAnnotate
check "the annotate shortcut opens the overlay" wait_for 30 overlay_shown $shown
check "the area to annotate is chosen on the overlay" choose_area 150 120 450 320
check "the editor opens with the area" wait_for 30 logged "[annotate] editor window shown for"
wayland_shot "$work/editor.png"; [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/editor.png" "$KIVRA_TEST_SCREENSHOTS/wayland-editor.png"
# The picture in the editor holds the background and the native window (the
# area has 270x200 of the window and a strip of 30x200 of the background).
editor="$(grep -F '[annotate] editor window shown for' "$logs"/kivra-*.log | tail -n1 | sed 's/.*(window \(0x[0-9a-f]*\)).*/\1/')"
colour_count() { convert "$1" -alpha off -fuzz 2% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }
editor_shows() { [ -n "$editor" ] && import -window "$editor" "$work/editor-window.png" 2>/dev/null && [ "$(colour_count "$work/editor-window.png" "$1")" -ge 2000 ]; }
check "the editor shows the background" wait_for 15 editor_shows '#2a6cb0'
check "the editor shows the native window" wait_for 15 editor_shows '#c83232'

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
